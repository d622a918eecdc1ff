#pragma once
// Turns the cells of a screen row into RowDrawData: background runs, glyph
// quads from the atlases and decoration rectangles; and the cursor into
// CursorDrawData.  It owns the fonts, the glyph cache with its two atlases
// and the cache of shaped runs.
//
// Text is shaped per run of cells that share a face; the face is chosen per
// grapheme cluster (FontSet).  A glyph's column comes from the cluster value
// HarfBuzz gives it, so ligatures and clusters of several glyphs never shift
// the glyphs after them.
//
// Use from one thread.  A frame goes: beginFrame() (rebuild every row when it
// returns true), buildRow() for the rows that changed, buildCursor(), then
// upload the atlases' dirty rectangles.

#include "Grelmark/Render/FontSet.h"
#include "Grelmark/Render/GlyphCache.h"
#include "Grelmark/Render/ImageQuads.h"
#include "Grelmark/Render/RowDrawData.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct hb_buffer_t hb_buffer_t;

namespace grelmark {
class BufferLine;
class Terminal;
struct CharData;
} // namespace grelmark

namespace grelmark::render {

// The colours cells refer to, as device colours.
struct RenderPalette {
    std::array<Rgba, 256> ansi{};
    Rgba foreground{229, 229, 229, 255};
    Rgba background{0, 0, 0, 255};
    Rgba cursor{229, 229, 229, 255};
    // Whoever changes the colours in place moves it, so that colours
    // resolved from the old ones are not reused.
    uint64_t version = 0;

    // The terminal's current palette and default colours.
    static RenderPalette fromTerminal(const Terminal& terminal);
};

struct RowContext {
    const RenderPalette* palette = nullptr;
    // Resolves interned grapheme clusters; without it they draw as nothing.
    const Terminal* terminal = nullptr;
    // Selected columns [selectionStart, selectionEnd) of this row: drawn on
    // the selection background, in the selection foreground when there is one.
    int selectionStart = 0;
    int selectionEnd = 0;
    Rgba selectionBackground{70, 110, 170, 255};
    bool hasSelectionForeground = false;
    Rgba selectionForeground;
};

struct RowBuilderOptions {
    FontRequest font;
    double scale = 1; // device pixels per logical pixel
    double dpi = 96;
    FcConfig* fontConfig = nullptr; // null: fontconfig's current configuration
    // The side of the atlases' first pages: a screen of text needs a few
    // hundred glyphs, and the pages grow when more come (every pane has
    // its own, so a large start costs each new pane megabytes to clear).
    int atlasSize = 256;
    int maxAtlasSize = 4096; // the backend's largest texture side
};

class RowBuilder {
public:
    explicit RowBuilder(const RowBuilderOptions& options);
    ~RowBuilder();
    RowBuilder(const RowBuilder&) = delete;
    RowBuilder& operator=(const RowBuilder&) = delete;

    const CellMetrics& metrics() const { return fonts_.metrics(); }
    FontSet& fonts() { return fonts_; }
    GlyphCache& glyphs() { return glyphs_; }
    GlyphAtlas& atlas(AtlasKind kind) { return glyphs_.atlas(kind); }

    // Between frames.  True when the atlases dropped their pages: row data
    // built before refers to them and must be built again.
    bool beginFrame();

    // Lines of double width or height come out already doubled (and cut to
    // their half for double height), in the same row coordinates.
    void buildRow(const BufferLine& line, const RowContext& context, RowDrawData& out);
    // The cursor of the terminal's active buffer as shown at its current
    // scroll position; `blinkOn` is the blink phase of blinking styles.
    void buildCursor(Terminal& terminal, const RenderPalette& palette, bool focused, bool blinkOn,
                     CursorDrawData& out);

private:
    struct ShapedGlyph {
        uint32_t glyph;
        uint16_t column; // relative to the run's first cell
        float x;         // from the pen at the start of its cluster
        float y;         // up from the baseline
    };
    struct ShapedRun {
        uint16_t face = 0;
        std::vector<char32_t> text;
        std::vector<uint16_t> columns;
        std::vector<ShapedGlyph> glyphs;
    };
    struct Colors {
        Rgba fg, bg;
        bool defaultBackground = true;
        bool invisible = false;
        uint8_t style = 0;     // FontStyleBits
        int8_t underline = -1; // DecorationKind, -1 none
        bool strike = false;
        Rgba underlineColor;
    };

    // The colours and decorations of a cell's rendition; the terminal, when
    // there is one, gives its underline colour.
    const Colors& colorsOf(const CharData& cell, const RenderPalette& palette, const Terminal* terminal);
    const ShapedRun& shape(uint16_t face);
    void flushRun(std::vector<GlyphQuad>& out);
    void emitDecorations(const BufferLine& line, const RowContext& context, RowDrawData& out);
    void appendDecoration(std::vector<DecorationQuad>& out, DecorationKind kind, int col0, int col1,
                          Rgba color);
    void applyLineMode(RowDrawData& out, uint8_t mode) const;

    RowBuilderOptions options_;
    FontSet fonts_;
    GlyphCache glyphs_;
    hb_buffer_t* hb_ = nullptr;

    // The run being collected.
    FaceChoice runFace_;
    int runStart_ = -1;
    std::vector<char32_t> runText_;
    std::vector<uint16_t> runColumns_; // per scalar, relative to runStart_
    // Per column of the row being built.
    std::vector<Rgba> columnColor_;
    std::vector<uint8_t> columnWidth_;
    std::vector<uint8_t> columnHidden_;
    std::u32string cluster_;

    // Shaped runs, first in first out.
    static constexpr size_t maxShapedRuns = 2048;
    std::unordered_map<uint64_t, ShapedRun> shaped_;
    std::vector<uint64_t> shapedOrder_;
    size_t shapedNext_ = 0;

    // The cursor's cell, drawn again over a block cursor.
    std::unique_ptr<BufferLine> cursorLine_;

    // Pictures: the line's slices and the placeholder cells of the row.
    ImageQuadBuilder images_;
    std::vector<KittyPlaceholderCell> placeholders_;
    RowDrawData cursorRow_;

    // The last attribute resolved, and its colours.
    std::unique_ptr<CharData> lastCell_;
    const RenderPalette* lastPalette_ = nullptr;
    uint64_t lastPaletteVersion_ = 0;
    Colors lastColors_;
};

} // namespace grelmark::render
