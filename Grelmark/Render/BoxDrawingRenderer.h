#pragma once
// Line-drawing, block, shade, Braille, Powerline and sextant characters drawn
// from geometry at exactly the cell's pixel size, so that they join from cell
// to cell whatever the font does.  The output is an 8-bit coverage bitmap,
// packed into the grey atlas like any other glyph.
//
// Ranges: U+2500-U+257F (lines, dashes, arcs, diagonals, doubles),
// U+2580-U+259F (blocks and shades), U+2800-U+28FF (Braille),
// U+E0B0-U+E0BF (Powerline separators), U+1FB00-U+1FB3B (sextants).

#include <cstdint>

namespace grelmark::render {

class BoxDrawingRenderer {
public:
    static bool handles(char32_t codePoint);

    // Draws `codePoint` into a zero-filled width x height coverage bitmap with
    // `stride` bytes per row.  `lightThickness` is the light line width in
    // pixels (heavy lines are twice that).  False, drawing nothing, for a code
    // point outside the ranges or an empty cell.
    static bool draw(char32_t codePoint, int width, int height, int lightThickness, uint8_t* pixels,
                     int stride);

    // The light line width for a cell: about the font's underline thickness,
    // at least one pixel.
    static int lightThicknessFor(int cellHeight, double underlineThickness);
};

} // namespace grelmark::render
