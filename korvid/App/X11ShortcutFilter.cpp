/*
 * Lets the window handle Control shortcuts before the input method can swallow them. A Control key
 * press whose chord take_ accepts is consumed and its keycode stored in taken_. The matching
 * release is then consumed and dropped from taken_. Every other event passes on to Qt.
 */
#include "korvid/App/X11ShortcutFilter.h"

#include <algorithm>

#include <xcb/xcb.h>

namespace korvid {

bool X11ShortcutFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit only marks an event sent by another client, so masking it makes those count as
    // key events too.
    const auto type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (type == XCB_KEY_RELEASE) {
        auto it = std::find(taken_.begin(), taken_.end(), key->detail);
        if (it == taken_.end()) return false;
        taken_.erase(it);
        return true;
    }
    if (!(key->state & XCB_MOD_MASK_CONTROL)) return false;
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    if (key->state & XCB_MOD_MASK_SHIFT) modifiers |= Qt::ShiftModifier;
    if (key->state & XCB_MOD_MASK_1) modifiers |= Qt::AltModifier;
    if (key->state & XCB_MOD_MASK_4) modifiers |= Qt::MetaModifier;
    auto chord = ShortcutTable::chordAt(modifiers, key->detail);
    if (!chord || !take_(*chord)) return false;
    // A repeated press of the same key is stored only once, so its single release clears it.
    if (std::find(taken_.begin(), taken_.end(), key->detail) == taken_.end()) taken_.push_back(key->detail);
    return true;
}

} // namespace korvid
