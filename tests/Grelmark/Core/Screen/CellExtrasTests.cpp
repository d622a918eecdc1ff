// The table of rare cell data: codes shared by equal extras, and codes that
// no cell carries reused once the table is full.

#include "Grelmark/Core/Screen/CellExtras.h"
#include "tests/Grelmark/Core/StringCommandTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace grelmark;

namespace {

// Packs the low 24 bits of n into an rgb colour with red in the high byte, so each n below 2^24
// gives its own colour. For example, n = 1000 gives rgb(0, 3, 232).
AttrColor colorNumber(size_t n) {
    return AttrColor::trueColor(uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n));
}

} // namespace

// Interning looks extras up by value. The empty extra takes code 0, equal values share one code,
// and a palette colour differs from an rgb colour with the same number.
TEST(CellExtras, EqualExtrasShareOneCode) {
    CellExtras table;
    EXPECT_EQ(table.intern({}), 0) << "nothing extra needs no code";
    const ExtrasCode red = table.intern({AttrColor::ansi256(1), 0});
    const ExtrasCode link = table.intern({std::nullopt, 7});
    EXPECT_NE(red, 0);
    EXPECT_NE(link, red);
    EXPECT_EQ(table.intern({AttrColor::ansi256(1), 0}), red);
    EXPECT_NE(table.intern({AttrColor::trueColor(1, 0, 0), 0}), red) << "palette 1 is not rgb(1,0,0)";

    // withLink finds or makes the code of the same extra with only its link changed. Clearing the
    // link returns to the earlier code, and a link on code 0 finds the link-only code.
    const ExtrasCode redLink = table.withLink(red, 7);
    EXPECT_EQ(table.at(redLink), (CellExtra{AttrColor::ansi256(1), 7}));
    EXPECT_EQ(table.withLink(redLink, 0), red);
    EXPECT_EQ(table.withLink(0, 7), link);
    // With no colour and no link nothing is left, so the code is 0.
    EXPECT_EQ(table.withLink(link, 0), 0);
    EXPECT_EQ(table.at(40000), CellExtra{}) << "a free code reads as nothing";
}

TEST(CellExtras, AFullTableReusesTheCodesNoCellCarries) {
    CellExtras table;
    std::vector<ExtrasCode> kept;
    int walks = 0;
    // The callback is the table's only view of the codes cells hold. Here it marks just the kept
    // codes, so once the table fills, every other code counts as free.
    table.setMarkInUse([&](CellExtras::Marks& marks) {
        ++walks;
        for (ExtrasCode code : kept)
            marks.mark(code);
    });
    // n = 0, 1000, 2000 and so on are kept. Filling exactly capacity codes needs no walk.
    for (size_t n = 0; n < CellExtras::capacity; ++n) {
        const ExtrasCode code = table.intern({colorNumber(n), 0});
        ASSERT_NE(code, 0) << n;
        if (n % 1000 == 0) kept.push_back(code);
    }
    EXPECT_EQ(walks, 0);
    // This intern finds no free code, so it walks once. The walk frees every unmarked code and
    // leaves the kept ones plus the fresh one.
    const ExtrasCode fresh = table.intern({AttrColor::ansi256(3), 0});
    EXPECT_NE(fresh, 0);
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(table.size(), kept.size() + 1);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(table.underlineColor(kept[i]), colorNumber(i * 1000)) << "codes in use keep their data";
    // Interning the value of a kept code finds that code again instead of adding a duplicate.
    EXPECT_EQ(table.intern({colorNumber(1000), 0}), kept[1]);
}

// Every code is marked, so the one walk frees nothing. Each later intern returns 0, and a thousand
// failed requests set off no second walk.
TEST(CellExtras, AFullTableOfCodesInUseGivesNoCodeAndWalksRarely) {
    CellExtras table;
    int walks = 0;
    table.setMarkInUse([&](CellExtras::Marks& marks) {
        ++walks;
        for (size_t code = 0; code <= CellExtras::capacity; ++code)
            marks.mark(ExtrasCode(code));
    });
    for (size_t n = 0; n < CellExtras::capacity; ++n)
        table.intern({colorNumber(n), 0});
    for (size_t n = 0; n < 1000; ++n)
        EXPECT_EQ(table.intern({colorNumber(CellExtras::capacity + n), 0}), 0);
    EXPECT_EQ(walks, 1) << "a walk that freed nothing waits for many more requests";
}

// Through a terminal: more underline colours than codes, each printed once,
// scroll away; the screen keeps the colours it shows and its links.
TEST(CellExtras, TheTerminalReclaimsUnderlineColoursThatScrolledAway) {
    grelmark::testing::CommandTerminal t(10, 3, 0);
    // Writes one cell L carrying an OSC 8 link on the top row, then moves the cursor to row 2,
    // column 1.
    t.feed("\x1b]8;;https://example.invalid/\x1b\\L\x1b]8;;\x1b\\\x1b[2;1H");
    std::string text;
    const size_t count = CellExtras::capacity + 5005; // whole rows of ten
    for (size_t n = 0; n < count; ++n) {
        const AttrColor c = colorNumber(n);
        // Each cell sets an rgb underline colour with SGR 58;2, prints x and resets the colour
        // with SGR 59. So every x needs its own extras code, and the table fills.
        text += "\x1b[58;2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" +
                std::to_string(c.blue) + "mx\x1b[59m";
        if (n % 10 == 9) text += "\r\n";
        // Feeding in chunks of about 60000 characters keeps the pending text from growing without
        // bound.
        if (text.size() > 60000) {
            t.feed(text);
            text.clear();
        }
    }
    t.feed(text);
    EXPECT_GE(t.terminal.cellExtras().reclaimCount(), 1u);
    // Each tenth cell ends with CR LF, so the cursor sits at the start of the bottom row. The last
    // colour printed is at column 9 of row 1, just above it.
    const size_t last = count - 1; // the end of the row above the cursor's
    const CharData* cell = t.terminal.getCharData(9, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(t.terminal.attributeOf(*cell).underlineColor, colorNumber(last));
    EXPECT_EQ(t.linkAt(0, 0), "") << "the link scrolled away with its row";
}
