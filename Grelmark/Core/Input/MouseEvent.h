#pragma once
// One pointer event as a front end reports it, free of any toolkit's types:
// what happened (press, release, motion, wheel), which button, the held
// modifiers, and where, both as a viewport cell and in pixels.  The view
// fills it from its toolkit's event; tests build it directly.

#include <cstdint>

namespace grelmark {

enum class MouseAction : uint8_t { press, release, motion, wheel };

// Physical buttons, named for what they are (never by a platform's number).
// `none` is motion with no button held.
enum class MouseButton : uint8_t { none, left, middle, right, back, forward };

// Held modifiers as bits.  `super` (the logo key) is never reported to programs.
enum class MouseModifiers : uint8_t { none = 0, shift = 1, alt = 2, control = 4, super = 8 };
constexpr MouseModifiers operator|(MouseModifiers a, MouseModifiers b) {
    return MouseModifiers(uint8_t(a) | uint8_t(b));
}
constexpr bool has(MouseModifiers set, MouseModifiers bit) {
    return (uint8_t(set) & uint8_t(bit)) != 0;
}

struct MouseEvent {
    MouseAction action = MouseAction::press;
    // The button pressed or released; for motion the button held (the first
    // one when several are), or none.  Unused for the wheel.
    MouseButton button = MouseButton::none;
    MouseModifiers modifiers = MouseModifiers::none;
    // The cell under the pointer, 0-based, relative to the top-left of the
    // viewport.  May lie outside the screen while a drag leaves the view;
    // reports clamp it.
    int col = 0;
    int row = 0;
    // The pointer in device pixels from the top-left of the text area.
    int pixelX = 0;
    int pixelY = 0;
    // Presses only: 1 for a single click, 2 for a double click, 3 or more beyond.
    int clickCount = 1;
    // Wheel only, in lines as the platform reports them: positive is up
    // (towards older text) and right.
    double wheelDeltaY = 0;
    double wheelDeltaX = 0;

    static MouseEvent press(MouseButton button, int col, int row, MouseModifiers modifiers = {},
                            int clickCount = 1) {
        MouseEvent event;
        event.action = MouseAction::press;
        event.button = button;
        event.col = col;
        event.row = row;
        event.modifiers = modifiers;
        event.clickCount = clickCount;
        return event;
    }
    static MouseEvent release(MouseButton button, int col, int row, MouseModifiers modifiers = {}) {
        MouseEvent event = press(button, col, row, modifiers);
        event.action = MouseAction::release;
        return event;
    }
    static MouseEvent motion(MouseButton held, int col, int row, MouseModifiers modifiers = {}) {
        MouseEvent event = press(held, col, row, modifiers);
        event.action = MouseAction::motion;
        return event;
    }
    static MouseEvent wheel(double deltaY, int col, int row, MouseModifiers modifiers = {}) {
        MouseEvent event = press(MouseButton::none, col, row, modifiers);
        event.action = MouseAction::wheel;
        event.wheelDeltaY = deltaY;
        return event;
    }
    MouseEvent& at(int x, int y) {
        pixelX = x;
        pixelY = y;
        return *this;
    }
};

} // namespace grelmark
