#pragma once
// The cursor shapes: their names in settings and their numbers in DECSCUSR
// (CSI Ps SP q) and its status report.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace grelmark {

enum class CursorStyle : uint8_t {
    blinkBlock,
    steadyBlock,
    blinkUnderline,
    steadyUnderline,
    blinkBar,
    steadyBar
};

// Parses the style names above ("blinkBlock", ...); nothing for anything else.
constexpr std::optional<CursorStyle> cursorStyleFromString(std::string_view name) {
    constexpr std::pair<std::string_view, CursorStyle> names[] = {
        {"blinkBlock", CursorStyle::blinkBlock},
        {"steadyBlock", CursorStyle::steadyBlock},
        {"blinkUnderline", CursorStyle::blinkUnderline},
        {"steadyUnderline", CursorStyle::steadyUnderline},
        {"blinkBar", CursorStyle::blinkBar},
        {"steadyBar", CursorStyle::steadyBar},
    };
    for (auto [text, style] : names)
        if (text == name) return style;
    return std::nullopt;
}

// DECSCUSR's parameter: 0 and 1 are the blinking block; nothing above 6.
constexpr std::optional<CursorStyle> cursorStyleFromNumber(int64_t number) {
    switch (number) {
    case 0:
    case 1: return CursorStyle::blinkBlock;
    case 2: return CursorStyle::steadyBlock;
    case 3: return CursorStyle::blinkUnderline;
    case 4: return CursorStyle::steadyUnderline;
    case 5: return CursorStyle::blinkBar;
    case 6: return CursorStyle::steadyBar;
    default: return std::nullopt;
    }
}

// The number DECSCUSR and its report use for a style.
constexpr int cursorStyleNumber(CursorStyle style) {
    switch (style) {
    case CursorStyle::blinkBlock: return 1;
    case CursorStyle::steadyBlock: return 2;
    case CursorStyle::blinkUnderline: return 3;
    case CursorStyle::steadyUnderline: return 4;
    case CursorStyle::blinkBar: return 5;
    case CursorStyle::steadyBar: return 6;
    }
    return 1;
}

} // namespace grelmark
