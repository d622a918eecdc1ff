#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Render/RowBuilder.h"
#include "IsolatedFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace grelmark;
using namespace grelmark::render;

namespace {

struct QuietDelegate : TerminalDelegate {
    void send(Terminal&, ByteSpan) override {}
};

struct Screen {
    QuietDelegate delegate;
    Terminal terminal;
    explicit Screen(int cols = 40, int rows = 4) : terminal(&delegate, options(cols, rows)) {}
    static TerminalOptions options(int cols, int rows) {
        TerminalOptions o;
        o.cols = cols;
        o.rows = rows;
        return o;
    }
    BufferLine& row(int r) {
        return *terminal.activeBuffer().lines().find(terminal.activeBuffer().yDisp() + r);
    }
};

RowBuilderOptions optionsFor(std::vector<std::string> families, int atlasSize = 1024, int maxAtlasSize = 4096,
                             double pointSize = 12) {
    RowBuilderOptions o;
    o.font.families = std::move(families);
    o.font.pointSize = pointSize;
    o.fontConfig = test::IsolatedFonts::shared().config;
    o.atlasSize = atlasSize;
    o.maxAtlasSize = maxAtlasSize;
    return o;
}

class RowBuilderTest : public ::testing::Test {
protected:
    RowBuilder builder{optionsFor({"JetBrains Mono"})};
    RenderPalette palette;
    Screen screen;

    RowDrawData build(std::string_view bytes) {
        screen.terminal.feed(bytes);
        RowDrawData row;
        RowContext context{&palette, &screen.terminal};
        builder.buildRow(screen.row(0), context, row);
        return row;
    }
    std::vector<int> columns(const RowDrawData& row) {
        std::vector<int> out;
        for (const auto& q : row.glyphs)
            out.push_back(q.column);
        return out;
    }
};

} // namespace

TEST_F(RowBuilderTest, GlyphsSitInTheirCellsWhateverTheShaperMerges) {
    const CellMetrics& m = builder.metrics();
    ASSERT_GT(m.cellWidth, 4);
    ASSERT_GT(m.cellHeight, m.cellWidth);
    // "->" and "==" are ligatures in this font, the dot a mark on "q":
    // the glyphs after them keep their own columns.
    RowDrawData row = build("->x q\xcc\xa3y ==z");
    const auto cols = columns(row);
    for (int expected : {2, 5, 9})
        EXPECT_NE(std::find(cols.begin(), cols.end(), expected), cols.end()) << "column " << expected;
    for (const GlyphQuad& q : row.glyphs) {
        if (q.column == 2 || q.column == 5 || q.column == 9) {
            // Within its cell, give or take the glyph's side bearing.
            EXPECT_GE(q.x, q.column * m.cellWidth - 2) << q.column;
            EXPECT_LE(q.x + q.width, (q.column + 1) * m.cellWidth + 2) << q.column;
        }
    }
    // The mark is drawn under the "q", in column 4.
    EXPECT_EQ(std::count(cols.begin(), cols.end(), 4), 2);
}

TEST_F(RowBuilderTest, WideAndColourGlyphsFillTwoCells) {
    const CellMetrics& m = builder.metrics();
    // Han, Hangul, an emoji, an emoji with a skin tone, a ZWJ family, a flag.
    RowDrawData row = build("\xe6\xbc\xa2\xed\x95\x9c\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"
                            "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb\xf0\x9f\x87\xb0\xf0\x9f\x87\xb7"
                            "a");
    std::vector<const GlyphQuad*> byColumn(20, nullptr);
    for (const GlyphQuad& q : row.glyphs)
        if (q.column < 20) byColumn[size_t(q.column)] = &q;
    for (int col : {0, 2, 4, 6, 8, 10}) {
        const GlyphQuad* q = byColumn[size_t(col)];
        ASSERT_NE(q, nullptr) << "column " << col;
        EXPECT_GE(q->x, col * m.cellWidth) << col;
        EXPECT_LE(q->x + q->width, (col + 2) * m.cellWidth) << col;
        EXPECT_LE(q->height, m.cellHeight) << col;
        // Each emoji sequence is a single colour glyph; text is grey.
        EXPECT_EQ(q->kind, col >= 4 ? AtlasKind::color : AtlasKind::grey) << col;
    }
    EXPECT_EQ(std::count_if(row.glyphs.begin(), row.glyphs.end(),
                            [](const GlyphQuad& q) { return q.kind == AtlasKind::color; }),
              4);
    ASSERT_NE(byColumn[12], nullptr);
    EXPECT_EQ(byColumn[12]->kind, AtlasKind::grey);
    // Colour glyphs keep only the text's alpha; grey ones take its colour.
    EXPECT_EQ(byColumn[4]->color, (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(byColumn[12]->color, palette.foreground);
}

TEST_F(RowBuilderTest, BoxGlyphsShareTheTextGrid) {
    const CellMetrics& m = builder.metrics();
    RowDrawData row = build("a\xe2\x94\x80\xe2\x94\xbc"
                            "b\xe2\x96\x88");
    ASSERT_EQ(row.glyphs.size(), 5u);
    for (const GlyphQuad& q : row.glyphs) {
        if (q.column == 0 || q.column == 3) continue; // letters
        EXPECT_EQ(q.x, float(q.column * m.cellWidth));
        EXPECT_EQ(q.y, 0.f);
        EXPECT_EQ(q.width, float(m.cellWidth));
        EXPECT_EQ(q.height, float(m.cellHeight));
        EXPECT_EQ(q.kind, AtlasKind::grey);
    }
}

TEST_F(RowBuilderTest, SyntheticStylesHaveTheirOwnGlyphs) {
    // This CJK monospace family has neither bold nor italic faces.
    RowBuilder cjk(optionsFor({"Noto Sans Mono CJK KR"}));
    ASSERT_EQ(cjk.fonts().resolved().primary.family, "Noto Sans Mono CJK KR");
    screen.terminal.feed("A\033[1mA\033[3mA\033[22mA");
    RowDrawData row;
    RowContext context{&palette, &screen.terminal};
    cjk.buildRow(screen.row(0), context, row);
    ASSERT_EQ(row.glyphs.size(), 4u);
    auto ink = [&](const GlyphQuad& q) {
        const AtlasPage& page = cjk.atlas(AtlasKind::grey).pages()[q.page];
        long sum = 0;
        for (int y = 0; y < q.atlasHeight; ++y)
            for (int x = 0; x < q.atlasWidth; ++x)
                sum += page.pixels[size_t(q.atlasY + y) * size_t(page.size) + q.atlasX + x];
        return sum;
    };
    // Four renderings of one glyph of one face: four entries, the bold ones darker.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_FALSE(row.glyphs[i].page == row.glyphs[j].page &&
                         row.glyphs[i].atlasX == row.glyphs[j].atlasX &&
                         row.glyphs[i].atlasY == row.glyphs[j].atlasY)
                << i << " and " << j << " share a rendering";
    EXPECT_GT(ink(row.glyphs[1]), ink(row.glyphs[0]) * 11 / 10);
    EXPECT_EQ(cjk.glyphs().size(), 4u);
}

TEST_F(RowBuilderTest, AFullAtlasGrowsAndAddsPagesWithoutMovingGlyphsMidFrame) {
    RowBuilder small(optionsFor({"JetBrains Mono"}, 256, 256, 36));
    Screen wide(200, 2);
    // 100 distinct Han characters in one row: far more than one 256 page holds at 36 points.
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 100; ++c) {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
    wide.terminal.feed(text);
    RowDrawData row;
    RowContext context{&palette, &wide.terminal};
    ASSERT_FALSE(small.beginFrame());
    small.buildRow(wide.row(0), context, row);
    const GlyphAtlas& atlas = small.atlas(AtlasKind::grey);
    ASSERT_GT(atlas.pages().size(), 1u);
    EXPECT_EQ(row.glyphs.size(), 100u);
    // Every quad still points at its own glyph: page 0 was not cleared.
    for (const GlyphQuad& q : row.glyphs) {
        ASSERT_LT(q.page, atlas.pages().size());
        const AtlasPage& page = atlas.pages()[q.page];
        long sum = 0;
        for (int y = 0; y < q.atlasHeight; ++y)
            for (int x = 0; x < q.atlasWidth; ++x)
                sum += page.pixels[size_t(q.atlasY + y) * size_t(page.size) + q.atlasX + x];
        EXPECT_GT(sum, 0) << "column " << q.column;
    }
    // Only the next frame drops the pages past the budget, and says so.
    if (atlas.pages().size() > 4) {
        EXPECT_TRUE(small.beginFrame());
        EXPECT_EQ(small.glyphs().size(), 0u);
    }
}

TEST_F(RowBuilderTest, BackgroundsAndDecorations) {
    palette.ansi[1] = Rgba{200, 0, 0, 255};
    RowDrawData row =
        build("ab\033[41mcd\033[48;2;1;2;3mef\033[0m gh\033[4:3mij\033[4:4mkl\033[0;9mmn\033[0;7mo");
    ASSERT_EQ(row.backgrounds.size(), 3u);
    EXPECT_EQ(row.backgrounds[0].column, 2);
    EXPECT_EQ(row.backgrounds[0].columns, 2);
    EXPECT_EQ(row.backgrounds[0].color, (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(row.backgrounds[1].color, (Rgba{1, 2, 3, 255}));
    // Inverse: the foreground becomes the background.
    EXPECT_EQ(row.backgrounds[2].column, 15);
    EXPECT_EQ(row.backgrounds[2].color, palette.foreground);

    auto kinds = [&](DecorationKind k) {
        return std::count_if(row.decorations.begin(), row.decorations.end(),
                             [&](const DecorationQuad& d) { return d.kind == k; });
    };
    EXPECT_GT(kinds(DecorationKind::curlyUnderline), 2);
    EXPECT_GE(kinds(DecorationKind::dottedUnderline), 2);
    EXPECT_EQ(kinds(DecorationKind::strikethrough), 1);
    const CellMetrics& m = builder.metrics();
    for (const DecorationQuad& d : row.decorations) {
        EXPECT_GE(d.y, 0.f);
        EXPECT_LE(d.y + d.height, float(m.cellHeight));
        if (d.kind == DecorationKind::curlyUnderline) {
            EXPECT_GE(d.x, 9.f * m.cellWidth);
            EXPECT_LE(d.x + d.width, 11.f * m.cellWidth);
        }
    }
}

TEST_F(RowBuilderTest, CursorShapes) {
    const CellMetrics& m = builder.metrics();
    screen.terminal.feed("ab\033[D");
    CursorDrawData cursor;
    builder.buildCursor(screen.terminal, palette, true, true, cursor);
    ASSERT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.shape, CursorShape::block);
    EXPECT_EQ(cursor.column, 1);
    ASSERT_EQ(cursor.rects.size(), 1u);
    EXPECT_EQ(cursor.rects[0].x, float(m.cellWidth));
    // The "b" again, in the background colour.
    ASSERT_EQ(cursor.glyphs.size(), 1u);
    EXPECT_EQ(cursor.glyphs[0].color, palette.background);

    builder.buildCursor(screen.terminal, palette, false, true, cursor);
    EXPECT_EQ(cursor.shape, CursorShape::hollowBlock);
    EXPECT_EQ(cursor.rects.size(), 4u);
    // A blinking cursor in its off phase, and a hidden one, are not drawn.
    builder.buildCursor(screen.terminal, palette, true, false, cursor);
    EXPECT_FALSE(cursor.visible);
    screen.terminal.feed("\033[6 q");
    builder.buildCursor(screen.terminal, palette, true, true, cursor);
    EXPECT_EQ(cursor.shape, CursorShape::bar);
    EXPECT_EQ(cursor.rects[0].width, 2.f);
    screen.terminal.feed("\033[?25l");
    builder.buildCursor(screen.terminal, palette, true, true, cursor);
    EXPECT_FALSE(cursor.visible);
}

TEST_F(RowBuilderTest, SelectionColoursItsColumns) {
    screen.terminal.feed("ab\033[41mcd\033[0mef");
    RowDrawData row;
    RowContext context{&palette, &screen.terminal};
    context.selectionStart = 1;
    context.selectionEnd = 3;
    context.hasSelectionForeground = true;
    context.selectionForeground = Rgba{1, 1, 1, 255};
    builder.buildRow(screen.row(0), context, row);
    ASSERT_EQ(row.backgrounds.size(), 2u);
    EXPECT_EQ(row.backgrounds[0].column, 1);
    EXPECT_EQ(row.backgrounds[0].columns, 2);
    EXPECT_EQ(row.backgrounds[0].color, context.selectionBackground);
    EXPECT_EQ(row.backgrounds[1].column, 3); // the rest of the red run
    for (const GlyphQuad& q : row.glyphs)
        EXPECT_EQ(q.color,
                  (q.column == 1 || q.column == 2) ? context.selectionForeground : palette.foreground)
            << q.column;
}

TEST_F(RowBuilderTest, DoubleWidthAndHeightLines) {
    const CellMetrics& m = builder.metrics();
    screen.terminal.feed("\033#6AB\r\n\033#3\xe2\x94\x82X\033[4mY\r\n\033#4\xe2\x94\x82X");
    RowContext context{&palette, &screen.terminal};
    RowDrawData wide, top, bottom;
    builder.buildRow(screen.row(0), context, wide);
    builder.buildRow(screen.row(1), context, top);
    builder.buildRow(screen.row(2), context, bottom);
    ASSERT_EQ(wide.glyphs.size(), 2u);
    EXPECT_EQ(wide.glyphs[1].column, 2);
    EXPECT_GE(wide.glyphs[1].x, 2.f * m.cellWidth);
    EXPECT_EQ(wide.glyphs[1].width, 2.f * wide.glyphs[1].atlasWidth);

    // The box line fills both halves: its two cut halves meet exactly.
    ASSERT_FALSE(top.glyphs.empty());
    ASSERT_FALSE(bottom.glyphs.empty());
    const GlyphQuad& upper = top.glyphs[0];
    const GlyphQuad& lower = bottom.glyphs[0];
    EXPECT_EQ(upper.y, 0.f);
    EXPECT_EQ(upper.height, float(m.cellHeight));
    EXPECT_EQ(lower.height, float(m.cellHeight));
    // With an odd cell height the middle atlas row belongs to both halves.
    EXPECT_GE(upper.atlasY + upper.atlasHeight, lower.atlasY);
    EXPECT_LE(upper.atlasY + upper.atlasHeight, lower.atlasY + 1);
    EXPECT_EQ(upper.width, 2.f * m.cellWidth);
    for (const RowDrawData* row : {&top, &bottom}) {
        for (const GlyphQuad& q : row->glyphs) {
            EXPECT_GE(q.y, 0.f);
            EXPECT_LE(q.y + q.height, float(m.cellHeight));
        }
    }
    // The underline sits below the baseline: on the bottom half only.
    EXPECT_TRUE(top.decorations.empty());
}

// Colour is a property of the face and of the bitmap FreeType returns: a
// symbol with text presentation comes from a text face in grey, the same
// symbol with the emoji selector from the colour face.
TEST_F(RowBuilderTest, ColourFollowsTheFaceAndPresentation) {
    RowDrawData row = build("\xe2\x98\xba \xe2\x98\xba\xef\xb8\x8f \xe2\x9c\x94 \xf0\x9f\x98\x80");
    std::vector<std::pair<int, AtlasKind>> kinds;
    for (const GlyphQuad& q : row.glyphs)
        kinds.emplace_back(q.column, q.kind);
    const std::vector<std::pair<int, AtlasKind>> expected = {
        {0, AtlasKind::grey}, {2, AtlasKind::color}, {5, AtlasKind::grey}, {7, AtlasKind::color}};
    EXPECT_EQ(kinds, expected);
}

TEST_F(RowBuilderTest, APaletteChangedInPlaceTakesEffectOnTheNextRow) {
    palette.ansi[2] = Rgba{0, 100, 0, 255};
    RowDrawData row = build("\033[32mx");
    ASSERT_EQ(row.glyphs.size(), 1u);
    EXPECT_EQ(row.glyphs[0].color, (Rgba{0, 100, 0, 255}));
    palette.ansi[2] = Rgba{0, 200, 0, 255};
    RowContext context{&palette, &screen.terminal};
    builder.buildRow(screen.row(0), context, row);
    ASSERT_EQ(row.glyphs.size(), 1u);
    EXPECT_EQ(row.glyphs[0].color, (Rgba{0, 200, 0, 255}));
}

// Reverse video (DECSCNM) swaps the default colours of the whole screen:
// default text takes the default background and blank cells the default
// foreground; explicit colours stay.
TEST(RenderPalette, ReverseVideoSwapsOnlyTheDefaultColours) {
    Screen screen;
    const RenderPalette normal = RenderPalette::fromTerminal(screen.terminal);
    screen.terminal.feed("\033[?5h");
    const RenderPalette reversed = RenderPalette::fromTerminal(screen.terminal);
    EXPECT_EQ(reversed.foreground, normal.background);
    EXPECT_EQ(reversed.background, normal.foreground);
    EXPECT_EQ(reversed.ansi, normal.ansi);
    screen.terminal.feed("\033[?5l");
    EXPECT_EQ(RenderPalette::fromTerminal(screen.terminal).foreground, normal.foreground);
}
