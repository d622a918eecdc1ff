#pragma once
// Line-drawing, block, shade, Braille, Powerline, sextant and wedge characters drawn
// from geometry at exactly the cell's pixel size, so that they join from cell
// to cell whatever the font does.  The output is an 8-bit coverage bitmap,
// packed into the grey atlas like any other glyph.
//
// Ranges: U+2500-U+257F (lines, dashes, arcs, diagonals, doubles),
// U+2580-U+259F (blocks and shades), U+2800-U+28FF (Braille),
// U+E0B0-U+E0BF (Powerline separators), U+1FB00-U+1FB3B (sextants) and
// U+1FB3C-U+1FB67 (smooth mosaic wedges).

#include <cstdint>

namespace grelmark::render {

class BoxDrawingRenderer {
public:
    static bool handles(char32_t codePoint);

    // Draws `codePoint` into a zero-filled width x height coverage bitmap with
    // `stride` bytes per row.  `lightThickness` is the light line width in
    // pixels (heavy lines are heavyThickness of it).  False, drawing nothing,
    // for a code point outside the ranges or an empty cell.
    static bool draw(char32_t codePoint, int width, int height, int lightThickness, uint8_t* pixels,
                     int stride);

    // The light line width for a cell of whole device pixels: the larger of
    // about the font's underline thickness and a tenth of the cell's width,
    // at least one pixel, at most a quarter of the cell.
    static int lightThicknessFor(int cellWidth, int cellHeight, double underlineThickness);
    // The heavy line width: at least twice the light one, and of the same
    // parity, so that a light line runs down the middle of a heavy one.
    static int heavyThickness(int light);
};

} // namespace grelmark::render
