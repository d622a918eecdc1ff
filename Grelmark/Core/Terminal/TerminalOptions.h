#pragma once

#include "Grelmark/Core/Screen/Color.h"
#include "Grelmark/Core/Terminal/CursorStyle.h"
#include "Grelmark/Core/Unicode/UnicodeUtil.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grelmark {

struct TerminalOptions {
    int cols = 80;
    int rows = 25;
    bool convertEol = false;
    std::string termName = "xterm-256color";
    CursorStyle cursorStyle = CursorStyle::blinkBlock;
    bool screenReaderMode = false;
    int scrollback = 500;
    int tabStopWidth = 8;
    bool enableSixelReported = true;
    int64_t kittyImageCacheLimitBytes = 320ll << 20;
    // Image data read from files and shared memory a program names: off
    // unless the user allows it (FileTransmission).
    bool allowImageFileTransmission = false;
    Ansi256PaletteStrategy ansi256PaletteStrategy = Ansi256PaletteStrategy::base16Lab;
    RegionalIndicatorWidth regionalIndicatorWidth = RegionalIndicatorWidth::wide;
};

} // namespace grelmark
