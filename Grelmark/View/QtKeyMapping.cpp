/*
 * Converts a QKeyEvent into the engine's KeyEvent. Qt modifiers become Kitty modifier bits, and
 * the Qt key code is looked up as a Kitty functional key. The typed text is kept along with the
 * text the key gives with Shift alone. Control characters that Qt puts in the text of functional
 * keys are dropped, so the encoder chooses those bytes.
 */
#include "Grelmark/View/QtKeyMapping.h"

#include <optional>

namespace grelmark {

namespace {

// Keypad keys are tried first, so that with the keypad modifier, digits, operators and arrows map
// to their keypad variants. A keypad key that is not listed falls through to the general table.
std::optional<KittyFunctionalKey> functionalKey(int key, bool keypad) {
    using K = KittyFunctionalKey;
    if (keypad) {
        switch (key) {
        case Qt::Key_0: return K::keypad0;
        case Qt::Key_1: return K::keypad1;
        case Qt::Key_2: return K::keypad2;
        case Qt::Key_3: return K::keypad3;
        case Qt::Key_4: return K::keypad4;
        case Qt::Key_5: return K::keypad5;
        case Qt::Key_6: return K::keypad6;
        case Qt::Key_7: return K::keypad7;
        case Qt::Key_8: return K::keypad8;
        case Qt::Key_9: return K::keypad9;
        case Qt::Key_Period: return K::keypadDecimal;
        case Qt::Key_Comma: return K::keypadSeparator;
        case Qt::Key_Slash: return K::keypadDivide;
        case Qt::Key_Asterisk: return K::keypadMultiply;
        case Qt::Key_Minus: return K::keypadSubtract;
        case Qt::Key_Plus: return K::keypadAdd;
        case Qt::Key_Enter: return K::keypadEnter;
        case Qt::Key_Equal: return K::keypadEqual;
        case Qt::Key_Left: return K::keypadLeft;
        case Qt::Key_Right: return K::keypadRight;
        case Qt::Key_Up: return K::keypadUp;
        case Qt::Key_Down: return K::keypadDown;
        case Qt::Key_PageUp: return K::keypadPageUp;
        case Qt::Key_PageDown: return K::keypadPageDown;
        case Qt::Key_Home: return K::keypadHome;
        case Qt::Key_End: return K::keypadEnd;
        case Qt::Key_Insert: return K::keypadInsert;
        case Qt::Key_Delete: return K::keypadDelete;
        case Qt::Key_Clear: return K::keypadBegin;
        default: break;
        }
    }
    switch (key) {
    case Qt::Key_Escape: return K::escape;
    case Qt::Key_Return: return K::enter;
    // Enter without the keypad modifier is still the keypad's Enter key; Return is the main one.
    case Qt::Key_Enter: return K::keypadEnter;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, so both map to tab, and Shift stays in the modifiers.
    case Qt::Key_Backtab: return K::tab;
    case Qt::Key_Backspace: return K::backspace;
    case Qt::Key_Insert: return K::insert;
    case Qt::Key_Delete: return K::delete_;
    case Qt::Key_Up: return K::up;
    case Qt::Key_Down: return K::down;
    case Qt::Key_Left: return K::left;
    case Qt::Key_Right: return K::right;
    case Qt::Key_Home: return K::home;
    case Qt::Key_End: return K::end;
    case Qt::Key_PageUp: return K::pageUp;
    case Qt::Key_PageDown: return K::pageDown;
    case Qt::Key_Menu: return K::menu;
    case Qt::Key_CapsLock: return K::capsLock;
    case Qt::Key_ScrollLock: return K::scrollLock;
    case Qt::Key_NumLock: return K::numLock;
    case Qt::Key_Print: return K::printScreen;
    case Qt::Key_Pause: return K::pause;
    case Qt::Key_MediaPlay: return K::mediaPlay;
    case Qt::Key_MediaPause: return K::mediaPause;
    case Qt::Key_MediaTogglePlayPause: return K::mediaPlayPause;
    case Qt::Key_MediaStop: return K::mediaStop;
    case Qt::Key_MediaNext: return K::mediaTrackNext;
    case Qt::Key_MediaPrevious: return K::mediaTrackPrevious;
    case Qt::Key_MediaRecord: return K::mediaRecord;
    case Qt::Key_VolumeDown: return K::volumeDown;
    case Qt::Key_VolumeUp: return K::volumeUp;
    case Qt::Key_VolumeMute: return K::volumeMute;
    // Qt does not tell left from right for these modifiers, so they map to the left key; only
    // Super and Hyper come with sides.
    case Qt::Key_Shift: return K::leftShift;
    case Qt::Key_Control: return K::leftControl;
    case Qt::Key_Alt: return K::leftAlt;
    case Qt::Key_Super_L: return K::leftSuper;
    case Qt::Key_Super_R: return K::rightSuper;
    case Qt::Key_Hyper_L: return K::leftHyper;
    case Qt::Key_Hyper_R: return K::rightHyper;
    case Qt::Key_Meta: return K::leftMeta;
    case Qt::Key_AltGr: return K::isoLevel3Shift;
    default: break;
    }
    // Relies on F1...F35 being consecutive in both Qt and KittyFunctionalKey: F5 gives f1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return KittyFunctionalKey(int(K::f1) + (key - Qt::Key_F1));
    return std::nullopt;
}

} // namespace

KeyEvent keyEventFromQt(const QKeyEvent& event, KeyEventType type) {
    const Qt::KeyboardModifiers qtMods = event.modifiers();
    KittyKeyboardModifiers mods;
    if (qtMods & Qt::ShiftModifier) mods = mods | KittyKeyboardModifiers::shift;
    if (qtMods & Qt::ControlModifier) mods = mods | KittyKeyboardModifiers::ctrl;
    if (qtMods & Qt::AltModifier) mods = mods | KittyKeyboardModifiers::alt;
    if (qtMods & Qt::MetaModifier) mods = mods | KittyKeyboardModifiers::super;

    KeyEvent out;
    out.type = type;
    out.modifiers = mods;
    const int key = event.key();
    // The keypad modifier only marks keys from the numeric keypad; it is not passed on in the
    // Kitty modifiers.
    const bool keypad = (qtMods & Qt::KeypadModifier) != 0;
    out.functionalKey = functionalKey(key, keypad);
    // The text Qt says the key types, as UTF-8 bytes.
    out.characters = event.text().toStdString();
    // What the key types with Shift alone: Qt names printable keys by their
    // shifted character and letters in upper case.
    if (key >= 0x20 && key <= 0x7e) {
        char c = char(key);
        // Ctrl+A arrives as key 0x41 with Control only and becomes "a"; Shift+A stays "A".
        if (c >= 'A' && c <= 'Z' && !(qtMods & Qt::ShiftModifier)) c = char(c - 'A' + 'a');
        out.charactersIgnoringModifiers = std::string(1, c);
    } else if (!out.characters.empty() && static_cast<unsigned char>(out.characters[0]) >= 0x20 &&
               out.characters[0] != 0x7f) {
        // For keys outside printable ASCII, the typed text is used only when it does not start
        // with a control byte or DEL.
        out.charactersIgnoringModifiers = out.characters;
    }
    // Return with "\r", Tab with "\t" or Backspace with 0x08 or 0x7f lose their text here. Keypad
    // keys keep it, so keypad Enter still carries whatever byte Qt gave.
    if (out.functionalKey && out.characters.size() == 1 &&
        (static_cast<unsigned char>(out.characters[0]) < 0x20 || out.characters[0] == 0x7f)) {
        // The encoder gives functional keys their own bytes.
        if (!keypad) out.characters.clear();
    }
    return out;
}

} // namespace grelmark
