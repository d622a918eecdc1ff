#pragma once
// The sizes a host gives a terminal.  Every row of both screens is allocated
// at the full width, so a size from a command line, a window or a program
// is clamped to these bounds before it reaches the engine: 2048 x 1024
// cells are about 50 MB per screen, and far beyond any display.

#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>

namespace grelmark {

struct TerminalSize {
    static constexpr int minCols = Terminal::MINIMUM_COLS;
    static constexpr int minRows = Terminal::MINIMUM_ROWS;
    static constexpr int maxCols = 2048;
    static constexpr int maxRows = 1024;

    static constexpr int clampCols(int cols) { return std::clamp(cols, minCols, maxCols); }
    static constexpr int clampRows(int rows) { return std::clamp(rows, minRows, maxRows); }
};

} // namespace grelmark
