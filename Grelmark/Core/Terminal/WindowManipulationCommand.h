#pragma once
// A window operation a program asked for with CSI … t, as handed to the host.

#include <cstdint>

namespace grelmark {

struct WindowManipulationCommand {
    enum class Kind : uint8_t {
        moveWindowTo,   // x, y in pixels
        resizeWindowTo, // width, height in pixels
        resizeTo,       // cols, rows
        resizeTerminal, // cols, rows
        resizeToLines,  // lines (in first)
        deiconifyWindow,
        iconifyWindow,
        bringToFront,
        sendToBack,
        refreshWindow,
        restoreMaximizedWindow,
        maximizeWindow,
        maximizeWindowVertically,
        maximizeWindowHorizontally,
        undoFullScreen,
        switchToFullScreen,
        toggleFullScreen,
        reportTerminalState,
        reportTerminalPosition,
        reportTextAreaPosition,
        reportTextAreaPixelDimension,
        reportTerminalWindowPixelDimension,
        reportSizeOfScreenInPixels,
        reportCellSizeInPixels,
        reportTextAreaCharacters,
        reportScreenSizeCharacters,
        reportIconLabel,
        reportWindowTitle,
    };

    Kind kind = Kind::refreshWindow;
    // The two values of the cases that carry them (x/y, width/height, cols/rows).
    int first = 0;
    int second = 0;

    friend bool operator==(const WindowManipulationCommand&, const WindowManipulationCommand&) = default;
};

} // namespace grelmark
