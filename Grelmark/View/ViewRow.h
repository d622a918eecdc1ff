#pragma once
// One screen row as the drawing paths take it: every cell with its colours
// resolved to 32-bit ARGB and its style reduced to what is drawn.  Built once
// per changed row into buffers that are reused, so a frame allocates nothing
// once the buffers have grown to the screen's width.

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Core/Screen/CharData.h"

#include <array>
#include <cstdint>
#include <vector>

namespace grelmark {

class Terminal;

// The colours a frame is drawn with, taken from the terminal's palette and
// default colours.  `version` changes whenever any of them changes, so
// cached rows drawn with old colours are never reused.
struct ViewColors {
    std::array<uint32_t, 256> palette{};
    uint32_t foreground = 0xffd0d0d0;
    uint32_t background = 0xff000000;
    uint32_t cursor = 0xffd0d0d0;
    uint32_t selection = 0xff3a5f8f;

    // Reads the terminal's colours; returns whether anything changed.
    bool update(const Terminal& terminal);

    static uint32_t argb(uint16_t red, uint16_t green, uint16_t blue) {
        return 0xff000000u | (uint32_t(red >> 8) << 16) | (uint32_t(green >> 8) << 8) | uint32_t(blue >> 8);
    }
};

struct ViewCell {
    enum Flags : uint8_t {
        bold = 1,
        italic = 2,
        strike = 4,
        link = 8,
        selected = 16,
    };
    int32_t code = 0; // a scalar, a grapheme-table code, or 0 for nothing to draw
    uint32_t fg = 0;  // ARGB
    uint32_t bg = 0;  // ARGB
    uint32_t underlineColor = 0;
    uint8_t width = 1; // 2 for a wide character, 0 for its right half
    uint8_t flags = 0;
    UnderlineStyle underline = UnderlineStyle::none;

    bool has(Flags flag) const { return (flags & flag) != 0; }
};

struct ViewRow {
    std::vector<ViewCell> cells;
    BufferLine::RenderLineMode mode = BufferLine::RenderLineMode::single;
};

// Fills `row` from `line` (at most `cols` cells).  Inverse swaps the
// colours (a default colour moved to the other role becomes that role's
// default), dim blends the text towards its background, invisible text is
// not drawn, and bold text in palette colours 0-7 takes the bright colour.
void buildViewRow(const BufferLine& line, int cols, const ViewColors& colors, ViewRow& row);

} // namespace grelmark
