#pragma once
// The draw data of one screen row, as plain values: what a drawing backend
// (the GL view, the QPainter path, the PNG writer of the `grelmark` tool)
// needs to put a row on screen without knowing about fonts or cells.
//
// Coordinates are device pixels relative to the row's top-left corner, x to
// the right and y downwards.  The row is `cellHeight` pixels tall; the cell
// at column c starts at x = c * cellWidth.  Cell sizes are whole pixels
// (`CellMetrics`), so text, box glyphs and backgrounds share one grid.
//
// Glyph quads name their atlas page and the glyph's rectangle inside the page
// in atlas pixels (not normalised): a page may grow between frames, and pixel
// rectangles stay valid when it does.  Divide by the page's current size when
// drawing.

#include <cstdint>
#include <memory>
#include <vector>

namespace grelmark::render {

// A colour with straight (not premultiplied) alpha.
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// The pixel grid of the terminal: every cell is cellWidth x cellHeight pixels.
struct CellMetrics {
    int cellWidth = 1;
    int cellHeight = 1;
    int baseline = 0;           // from the cell's top to the text baseline
    int underlinePosition = 0;  // from the cell's top to the underline's top edge
    int underlineThickness = 1; // also the thickness of strike and overline
    int strikePosition = 0;     // from the cell's top to the strike's top edge
    int boxThickness = 1;       // the light line width of box drawing
    friend constexpr bool operator==(const CellMetrics&, const CellMetrics&) = default;
};

// Which of the two atlases a glyph lives in: coverage (tinted with the quad's
// colour) or colour (premultiplied RGBA, drawn as is).
enum class AtlasKind : uint8_t { grey, color };

// A run of cells sharing one background colour.  Cells with the terminal's
// default background produce no run: the backend clears to that colour.
struct BackgroundRun {
    int column = 0;
    int columns = 0;
    Rgba color;
};

struct GlyphQuad {
    // Destination rectangle in row pixels.  The size may differ from the
    // atlas rectangle's (a glyph scaled to fit its cells); sample bilinearly.
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // Source rectangle in atlas pixels on `page` of the atlas `kind`.
    uint16_t atlasX = 0;
    uint16_t atlasY = 0;
    uint16_t atlasWidth = 0;
    uint16_t atlasHeight = 0;
    uint16_t page = 0;
    AtlasKind kind = AtlasKind::grey;
    // Grey glyphs are tinted with it; colour glyphs use only its alpha.
    Rgba color;
    int column = 0; // the first cell the glyph belongs to
};

enum class DecorationKind : uint8_t {
    underline,
    doubleUnderline,
    curlyUnderline,
    dottedUnderline,
    dashedUnderline,
    strikethrough,
    overline,
};

// A filled rectangle of a line decoration; patterned decorations (dots,
// dashes, the curly wave) arrive as several small rectangles.
struct DecorationQuad {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    Rgba color;
    DecorationKind kind = DecorationKind::underline;
};

// Where a picture quad draws relative to the text (see ImageQuads.h).
enum class ImageLayer : uint8_t { belowText, placeholder, aboveText, picture };

// A picture, or a part of one, on a row.
struct ImageQuad {
    ImageLayer layer = ImageLayer::picture;
    int zIndex = 0;
    // Destination in row pixels; it never leaves the row.
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // Source rectangle in the picture's pixels.
    float sourceX = 0;
    float sourceY = 0;
    float sourceWidth = 0;
    float sourceHeight = 0;
    // The picture: premultiplied RGBA, `width` x `height`, kept alive by
    // `owner`; `key` identifies these pixels for texture caches.
    uint64_t key = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    const uint8_t* rgba = nullptr;
    std::shared_ptr<const void> owner;
};

struct RowDrawData {
    std::vector<BackgroundRun> backgrounds;
    std::vector<GlyphQuad> glyphs; // in drawing order
    std::vector<DecorationQuad> decorations;
    std::vector<ImageQuad> images; // by layer, then z-index

    // Keeps the capacity, so that a reused row allocates nothing.
    void clear() {
        backgrounds.clear();
        glyphs.clear();
        decorations.clear();
        images.clear();
    }
};

enum class CursorShape : uint8_t { block, underline, bar, hollowBlock };

// The cursor, drawn after the rows.  For a block cursor the character under
// it is drawn again on top in `textColor` (`glyphs`, row-relative like a row's
// quads, on the cursor's row).
struct CursorDrawData {
    bool visible = false;
    CursorShape shape = CursorShape::block;
    int row = 0; // visible row
    int column = 0;
    int columns = 1; // 2 over a wide character
    // Rectangles in row pixels of `row`: one for block, underline and bar,
    // four for the hollow block.
    std::vector<DecorationQuad> rects;
    std::vector<GlyphQuad> glyphs;
};

} // namespace grelmark::render
