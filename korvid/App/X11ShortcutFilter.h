#pragma once
// On X11 the input method sees each key before the application: a key
// that is a dead key in the user's layout (the acute accent where US has
// "=", on a German keyboard) is taken into a composition and never arrives
// as a key, so a shortcut on it would not work.  This filter looks at the
// key presses as the X server reports them, by their place, and lets the
// window's shortcut act first; the press and its release then go no
// further.  Keys with Control up are left alone at once.

#include "korvid/UI/ShortcutTable.h"

#include <QAbstractNativeEventFilter>

#include <functional>
#include <optional>
#include <vector>

namespace korvid {

class X11ShortcutFilter final : public QAbstractNativeEventFilter {
public:
    // Asked for each Control chord; returns whether the window took it.
    using Take = std::function<bool(const Chord&)>;

    explicit X11ShortcutFilter(Take take) : take_(std::move(take)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Take take_;
    // Keys whose press was taken: their release is ours too.
    std::vector<unsigned> taken_;
};

} // namespace korvid
