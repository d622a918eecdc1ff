// Cursor motion, scrolling regions, margins, editing, tabs, repetition,
// columns and rectangles, driven through the byte stream.

#include "tests/Grelmark/Core/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace grelmark::testing {
namespace {

// Rows labelled "r0", "r1", ..., so after a scroll each row's text names the row it came from.
std::vector<std::string> labelledRows(int rows) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r)
        out.push_back("r" + std::to_string(r));
    return out;
}

// Rows of ten equal letters: row 0 "aaaaaaaaaa", row 1 "bbbbbbbbbb", ...
std::vector<std::string> letterRows(int rows, int cols = 10) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r)
        out.push_back(std::string(size_t(cols), char('a' + r)));
    return out;
}

// ---- Cursor motion ----

struct MotionCase {
    // Labels a failing case and, after sanitising, becomes the generated test name.
    const char* name;
    const char* bytes;
    // Expected final cursor column and row, 0-based, while the sequences use 1-based positions.
    int x, y;
};

class CursorMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(CursorMotion, EndsAt) {
    const MotionCase& c = GetParam();
    // A fresh terminal per case, so no mode, region or margin carries over from an earlier case.
    ControlTerminal t;
    t.feed(c.bytes);
    EXPECT_EQ(t.x(), c.x) << c.name;
    EXPECT_EQ(t.y(), c.y) << c.name;
}

// Parameters in the sequences are 1-based: CUP 5;10 lands on column 9, row 4. With margins enabled
// by ?69h, region 5;10, margins 10;20 and origin mode, CUP 2;3 goes to row 4+1=5 and column
// 9+2=11. Huge counts clamp to the edge instead of wrapping around.
INSTANTIATE_TEST_SUITE_P(
    Table, CursorMotion,
    ::testing::Values(
        MotionCase{"CUP", "\x1b[5;10H", 9, 4}, MotionCase{"CUP one parameter", "\x1b[5H", 0, 4},
        MotionCase{"CUP clamps", "\x1b[99;999H", 79, 23},
        MotionCase{"CUU stops at the region top", "\x1b[5;10r\x1b[8;1H\x1b[10A", 0, 4},
        MotionCase{"CUU above the region goes to row 0", "\x1b[5;10r\x1b[2;3H\x1b[10A", 2, 0},
        MotionCase{"CUD stops at the region bottom", "\x1b[5;10r\x1b[6;1H\x1b[20B", 0, 9},
        MotionCase{"CUD below the region goes to the last row", "\x1b[5;10r\x1b[12;1H\x1b[20B", 0, 23},
        MotionCase{"CNL and CPL go to the left margin", "\x1b[?69h\x1b[10;40s\x1b[5;20H\x1b[2E\x1b[F", 9, 5},
        MotionCase{"CUF stops at the right margin", "\x1b[?69h\x1b[1;40s\x1b[1;30H\x1b[50C", 39, 0},
        MotionCase{"CUF right of the margin goes to the edge", "\x1b[?69h\x1b[1;40s\x1b[1;50H\x1b[50C", 79,
                   0},
        MotionCase{"CUB stops at the left margin", "\x1b[?69h\x1b[10;40s\x1b[1;20H\x1b[50D", 9, 0},
        MotionCase{"CUB left of the margin goes to column 0", "\x1b[?69h\x1b[10;40s\x1b[1;5H\x1b[50D", 0, 0},
        MotionCase{"CUB from the pending-wrap column", "\x1b[1;80HX\x1b[D", 78, 0},
        MotionCase{"origin mode: CUP is relative to the region", "\x1b[5;10r\x1b[?6h\x1b[1;1H", 0, 4},
        MotionCase{"origin mode: CUP is confined to the region", "\x1b[5;10r\x1b[?6h\x1b[99;1H", 0, 9},
        MotionCase{"origin mode: HVP is only held to the screen", "\x1b[5;10r\x1b[?6h\x1b[99;1f", 0, 23},
        MotionCase{"origin mode with margins: CUP", "\x1b[?69h\x1b[5;10r\x1b[10;20s\x1b[?6h\x1b[2;3H", 11, 5},
        // Rows are confined to the region; columns only to the screen.
        MotionCase{"origin mode with margins: CUP is held to the screen",
                   "\x1b[?69h\x1b[5;10r\x1b[10;20s\x1b[?6h\x1b[1;99H", 79, 4},
        MotionCase{"origin mode with margins: CHA", "\x1b[?69h\x1b[5;10r\x1b[10;20s\x1b[?6h\x1b[3G", 11, 0},
        MotionCase{"origin mode: VPA counts from the region top", "\x1b[5;10r\x1b[?6h\x1b[2d", 0, 5},
        MotionCase{"origin mode: VPA stays in the region", "\x1b[5;10r\x1b[?6h\x1b[99d", 0, 9},
        MotionCase{"origin mode with margins: HPA counts from the left margin",
                   "\x1b[?69h\x1b[5;10r\x1b[10;20s\x1b[?6h\x1b[3`", 11, 0},
        MotionCase{"origin mode with margins: HPA stays inside them",
                   "\x1b[?69h\x1b[5;10r\x1b[10;20s\x1b[?6h\x1b[99`", 19, 0},
        MotionCase{"HPA", "\x1b[100`", 79, 0}, MotionCase{"HPR", "\x1b[1;70H\x1b[20a", 79, 0},
        MotionCase{"VPA", "\x1b[30d", 0, 23}, MotionCase{"VPR", "\x1b[20;1H\x1b[10e", 0, 23},
        MotionCase{"huge counts saturate", "\x1b[12;40H\x1b[99999999999999999A\x1b[99999999999999999C", 79,
                   0},
        MotionCase{"DECSTBM homes the cursor even when ignored", "\x1b[9;9H\x1b[5;5r", 0, 0},
        MotionCase{"LF at the region bottom outside the margins stays",
                   "\x1b[?69h\x1b[10;20s\x1b[1;5r\x1b[5;30H\n", 29, 4},
        // Below the region IND and NEL move down to the last row and never scroll.
        MotionCase{"IND below the region moves down",
                   "\x1b[5;10r\x1b[12;3H\x1b"
                   "D",
                   2, 12},
        MotionCase{"IND on the last row below the region stays",
                   "\x1b[5;10r\x1b[24;3H\x1b"
                   "D",
                   2, 23},
        MotionCase{"NEL below the region",
                   "\x1b[5;10r\x1b[12;3H\x1b"
                   "E",
                   0, 12},
        MotionCase{"NEL outside the margins at the region bottom returns to the left margin",
                   "\x1b[?69h\x1b[2;5s\x1b[2;5r\x1b[5;6H\x1b"
                   "E",
                   1, 4},
        MotionCase{"NEL left of the margins goes to column 0",
                   "\x1b[?69h\x1b[2;5s\x1b[2;5r\x1b[4;1H\x1b"
                   "E",
                   0, 4},
        // Tabs stop at the right margin, from inside the margins or left of them.
        MotionCase{"CHT stops at the right margin", "\x1b[?69h\x1b[5;30s\x1b[1;7H\x1b[9I", 29, 0},
        MotionCase{"CHT from left of the margins stops at the right margin",
                   "\x1b[?69h\x1b[5;30s\x1b[1;1H\x1b[9I", 29, 0},
        MotionCase{"a tab right of the margins goes on", "\x1b[?69h\x1b[5;30s\x1b[1;35H\t", 40, 0},
        MotionCase{"a tab keeps a pending wrap", "\x1b[1;80HX\t", 80, 0},
        MotionCase{"mode 41: a tab after a pending wrap wraps first", "\x1b[?41h\x1b[1;80HX\t", 8, 1},
        // Reverse wraparound (45, with autowrap): BS and CUB go on to the row above.
        MotionCase{"reverse wraparound: BS at column 0", "\x1b[?45h\x1b[3;1H\b", 79, 1},
        MotionCase{"reverse wraparound: BS from the region top goes to its bottom",
                   "\x1b[?45h\x1b[2;5r\x1b[2;1H\b", 79, 4},
        MotionCase{"reverse wraparound: BS at the left margin", "\x1b[?45h\x1b[?69h\x1b[5;10s\x1b[3;5H\b", 9,
                   1},
        MotionCase{"reverse wraparound: BS left of the left margin",
                   "\x1b[?45h\x1b[?69h\x1b[5;10s\x1b[3;1H\b", 9, 1},
        MotionCase{"reverse wraparound needs autowrap", "\x1b[?45h\x1b[?7l\x1b[3;1H\b", 0, 2},
        MotionCase{"reverse wraparound: CUB counts the wrap as a step", "\x1b[?45h\x1b[1;79Habcd\x1b[4D", 78,
                   0},
        MotionCase{"without autowrap printing stops at the right margin",
                   "\x1b[?69h\x1b[5;9s\x1b[9;8H\x1b[?7labcdef", 9, 8},
        MotionCase{"DECRC brings back a pending wrap",
                   "\x1b[1;80HX\x1b"
                   "7\x1b[5;5H\x1b"
                   "8",
                   80, 0},
        MotionCase{"DECALN clears the region and the margins",
                   "\x1b[?69h\x1b[2;3s\x1b[4;5r\x1b#8\x1b[4;2H\x1b[A\x1b[D", 0, 2}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // the case name becomes '_'.
        std::string name;
        for (char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ControlFunctions, ReverseWraparoundBackspaceReturnsToThePreviousRow) {
    ControlTerminal t;
    // 80 a's fill row 0 and b wraps to row 1, column 0; CR returns to column 0 and, with mode 45
    // on, BS climbs to column 79 of row 0.
    t.feed("\x1b[?45h").feed(std::string(80, 'a') + "b\r\b");
    EXPECT_EQ(t.x(), 79);
    EXPECT_EQ(t.y(), 0);
    // Without reverse wraparound backspace stops at column 0.
    ControlTerminal plain;
    plain.feed(std::string(80, 'a') + "b\r\b");
    EXPECT_EQ(plain.x(), 0);
    EXPECT_EQ(plain.y(), 1);
}

TEST(ControlFunctions, SaveAndRestoreCursorKeepTheRendition) {
    ControlTerminal t;
    // Bold red is saved with the cursor at 1-based (5,6), SGR 0 and a move follow, then DECRC
    // restores both the position and the rendition before X is printed at 0-based column 5, row 4.
    t.feed("\x1b[1;31m\x1b[5;6H\x1b"
           "7\x1b[0m\x1b[1;1H\x1b"
           "8X");
    EXPECT_EQ(t.cell(5, 4).attribute.fg, AttrColor::ansi256(1));
    EXPECT_TRUE(has(t.cell(5, 4).attribute.style, CharacterStyle::bold));
    EXPECT_EQ(t.x(), 6);
}

TEST(ControlFunctions, SavedCursorLeavesAutowrapAndReverseWraparoundAlone) {
    ControlTerminal t;
    // Modes 7 and 45 are set, the cursor saved, both modes cleared, then the cursor restored;
    // DECRC must not bring the modes back.
    t.feed("\x1b[?7h\x1b[?45h\x1b"
           "7\x1b[?45l\x1b[?7l\x1b"
           "8");
    EXPECT_FALSE(t.terminal.wraparound);
    EXPECT_FALSE(t.terminal.reverseWraparound);
}

// Without autowrap the cursor stands on the right margin after a run that
// reached it, and reports say so.
TEST(ControlFunctions, PositionReportWithoutAutowrapShowsTheRightMargin) {
    ControlTerminal t;
    // Margins 5-9 and the cursor at 1-based column 8: a lands on column 8, b on 9, and with
    // autowrap off c through f keep overwriting column 9, leaving "af" at the end and a report of
    // column 9.
    EXPECT_EQ(t.reply("\x1b[?69h\x1b[5;9s\x1b[9;8H\x1b[?7labcdef\x1b[6n"), "\x1b[9;9R");
    EXPECT_EQ(t.row(8), "       af");
    // From 1-based column 79, "ab" fills the last two columns and leaves a pending wrap, which the
    // position report shows as column 80.
    EXPECT_EQ(t.reply("\x1b[?7h\x1b[?69l\x1b[1;79Hab\x1b[6n"), "\x1b[1;80R") << "a pending wrap";
}

TEST(Columns, ForwardIndexFromAPendingWrapScrollsTheColumns) {
    ControlTerminal t(10, 2);
    // x is printed on the last column, leaving a pending wrap; DECFI then shifts the row left one
    // column, putting x on column 8, and the cursor settles on column 9.
    t.feed("\x1b[1;10Hx\x1b"
           "9");
    EXPECT_EQ(t.row(0), "        x");
    EXPECT_EQ(t.x(), 9);
}

TEST(Rectangles, CopyInOriginModeCountsTheDestinationFromTheOrigin) {
    ControlTerminal t(10, 6);
    // DECCRA takes source top, left, bottom, right and page, then destination row, column and
    // page; in origin mode all positions count from the region top (row 1) and left margin (column
    // 1), so the "bb" from row 1 lands on row 3, columns 3-4.
    t.fillRows(letterRows(6))
        .feed("\x1b[?69h\x1b[2;9s\x1b[2;5r\x1b[?6h"
              "\x1b[1;1;1;2;1;3;3;1$v");
    // Source (1,1)-(1,2) is screen row 1, columns 1-2; the destination (3,3) is row 3, column 3.
    EXPECT_EQ(t.row(3), "dddbbddddd");
}

// ---- Scrolling regions and scrollback ----

TEST(ScrollRegion, ScrollUpMovesOnlyTheRegion) {
    ControlTerminal t;
    // Region rows 5-10 (0-based 4-9) scroll up 3: rows 4-6 take r7-r9, rows 7-9 come in blank and
    // rows outside the region keep their labels.
    t.fillRows(labelledRows(24)).feed("\x1b[5;10r\x1b[3S");
    for (int r = 0; r < 24; ++r) {
        std::string want = "r" + std::to_string(r);
        if (r >= 4 && r <= 6) want = "r" + std::to_string(r + 3);
        if (r >= 7 && r <= 9) want = "";
        EXPECT_EQ(t.row(r), want) << "row " << r;
    }
    EXPECT_EQ(t.cell(0, 8), CharData::Null) << "SU scrolls in default blanks";
    EXPECT_EQ(t.buffer().yBase(), 0) << "nothing enters the scrollback";
    // DECSTBM homed the cursor and SU leaves it there.
    EXPECT_EQ(t.x(), 0);
    EXPECT_EQ(t.y(), 0);
}

TEST(ScrollRegion, ScrollDownAndReverseIndex) {
    ControlTerminal t;
    // SD 2 in region rows 4-9: two blanks enter at its top and r8 and r9 drop off its bottom.
    t.fillRows(labelledRows(24)).feed("\x1b[5;10r\x1b[2T");
    EXPECT_EQ(t.row(4), "");
    EXPECT_EQ(t.row(5), "");
    EXPECT_EQ(t.row(6), "r4");
    EXPECT_EQ(t.row(9), "r7");
    EXPECT_EQ(t.row(10), "r10");

    ControlTerminal ri;
    // The cursor is on the region's top row, so RI scrolls the region down one row instead of
    // moving up.
    ri.fillRows(labelledRows(24)).feed("\x1b[5;10r\x1b[5;1H\x1bM");
    EXPECT_EQ(ri.row(3), "r3");
    EXPECT_EQ(ri.row(4), "");
    EXPECT_EQ(ri.row(5), "r4");
    EXPECT_EQ(ri.row(9), "r8");
    EXPECT_EQ(ri.row(10), "r10");
}

TEST(ScrollRegion, LineFeedAtTheBottomFeedsTheScrollback) {
    ControlTerminal t(80, 24, 3);
    t.fillRows(labelledRows(24)).feed("\x1b[24;1H\n\n");
    EXPECT_EQ(t.buffer().yBase(), 2);
    EXPECT_EQ(t.row(0), "r2");
    EXPECT_EQ(t.terminal.translateBufferLineToString(t.buffer(), 0, 0, 2), "r0");
    // Once the ring is full the base stays and the trimmed count grows.
    t.feed("\n\n\n");
    EXPECT_EQ(t.buffer().yBase(), 3);
    EXPECT_EQ(t.buffer().linesTop, 2);
    EXPECT_EQ(t.row(0), "r5");
}

TEST(ScrollRegion, RegionBelowTheTopKeepsTheScrollbackOut) {
    ControlTerminal t;
    // The region starts at row 1, not 0, so the row scrolled off (r1) is discarded instead of
    // entering the scrollback.
    t.fillRows(labelledRows(24)).feed("\x1b[2;24r\x1b[24;1H\n");
    EXPECT_EQ(t.buffer().yBase(), 0);
    EXPECT_EQ(t.row(0), "r0");
    EXPECT_EQ(t.row(1), "r2");
    EXPECT_EQ(t.row(23), "");
}

TEST(ScrollRegion, RegionFromTheTopFeedsTheScrollbackAndKeepsTheStatusRow) {
    ControlTerminal t;
    // A region starting at row 0 sends r0 into the scrollback, while row 23 below the region keeps
    // r23.
    t.fillRows(labelledRows(24)).feed("\x1b[1;23r\x1b[23;1H\n");
    EXPECT_EQ(t.buffer().yBase(), 1);
    EXPECT_EQ(t.terminal.translateBufferLineToString(t.buffer(), 0, 0, 2), "r0");
    EXPECT_EQ(t.row(0), "r1");
    EXPECT_EQ(t.row(22), "");
    EXPECT_EQ(t.row(23), "r23");
}

TEST(ScrollRegion, InsertAndDeleteLinesStayInTheRegion) {
    ControlTerminal t;
    // IL 2 at row 5 (inside rows 4-9) pushes r5-r7 down and drops r8 and r9 off the region's
    // bottom.
    t.fillRows(labelledRows(24)).feed("\x1b[5;10r\x1b[6;1H\x1b[2L");
    EXPECT_EQ(t.row(4), "r4");
    EXPECT_EQ(t.row(5), "");
    EXPECT_EQ(t.row(6), "");
    EXPECT_EQ(t.row(7), "r5");
    EXPECT_EQ(t.row(9), "r7");
    EXPECT_EQ(t.row(10), "r10");
    // DL 3 at row 5 removes the two blanks and r5, so r6 and r7 move up and the region's last
    // three rows come in blank.
    t.feed("\x1b[6;1H\x1b[3M");
    EXPECT_EQ(t.row(5), "r6");
    EXPECT_EQ(t.row(6), "r7");
    EXPECT_EQ(t.row(7), "");
    EXPECT_EQ(t.row(9), "");
    EXPECT_EQ(t.row(10), "r10");
    // Outside the region, and with a count beyond it.
    t.feed("\x1b[2;1H\x1b[L");
    EXPECT_EQ(t.row(1), "r1");
    // A count far past the region is limited to the rows from the cursor to the region bottom,
    // blanking rows 4-9.
    t.feed("\x1b[5;1H\x1b[999999999999L");
    for (int r = 4; r <= 9; ++r)
        EXPECT_EQ(t.row(r), "") << r;
    EXPECT_EQ(t.row(10), "r10");
}

TEST(ScrollRegion, EraseScrollbackLeavesTheScreen) {
    ControlTerminal t(80, 24, 1000);
    // After 123 newlines the cursor is on absolute row 123, so 123 - 23 = 100 rows lie above the
    // 24-row screen.
    for (int i = 0; i < 123; ++i)
        t.feed("line " + std::to_string(i) + "\r\n");
    ASSERT_EQ(t.buffer().yBase(), 100);
    const std::string top = t.row(0);
    // ED 3 removes the history rows from the line list and leaves the visible ones as they were.
    t.feed("\x1b[3J");
    EXPECT_EQ(t.buffer().yBase(), 0);
    EXPECT_EQ(t.buffer().yDisp(), 0);
    EXPECT_EQ(t.buffer().lines().count(), 24);
    EXPECT_EQ(t.row(0), top);
}

TEST(ScrollRegion, PrivateEraseIsPlainErase) {
    ControlTerminal a, b;
    // Both terminals start alike; the only difference is the ? prefix, so matching screens mean it
    // does not change what ED 2 clears.
    a.fillRows(labelledRows(24)).feed("\x1b[5;1H\x1b[?2J");
    b.fillRows(labelledRows(24)).feed("\x1b[5;1H\x1b[2J");
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(a.row(r), b.row(r));
}

// ---- Left and right margins ----

TEST(Margins, ScrollingMovesOnlyTheBand) {
    ControlTerminal t(10, 6);
    // Margins at columns 2..5, region rows 1..3.
    t.fillRows(letterRows(6)).feed("\x1b[?69h\x1b[3;6s\x1b[2;4r\x1b[S");
    EXPECT_EQ(t.row(0), "aaaaaaaaaa");
    EXPECT_EQ(t.row(1), "bbccccbbbb");
    EXPECT_EQ(t.row(2), "ccddddcccc");
    EXPECT_EQ(t.row(3), "dd    dddd");
    EXPECT_EQ(t.row(4), "eeeeeeeeee");
    t.feed("\x1b[2;4H\x1b[L"); // IL inside the margins
    // Rows 2-3 of the band move down one, so the c and d cells return to their own rows and row
    // 3's blank band drops off the region bottom.
    EXPECT_EQ(t.row(1), "bb    bbbb");
    EXPECT_EQ(t.row(2), "ccccccccc"
                        "c");
    EXPECT_EQ(t.row(3), "ddddddddd"
                        "d");
    t.feed("\x1b[2;1H\x1b[L"); // cursor left of the margins: nothing
    EXPECT_EQ(t.row(1), "bb    bbbb");
}

TEST(Margins, LineFeedScrollsTheBandAndCharactersStayInside) {
    ControlTerminal t(10, 6);
    // LF on row 4 (the region bottom) at column 4, inside margins 3-6, scrolls only columns 2-5 of
    // rows 1-3, as SU did above.
    t.fillRows(letterRows(6)).feed("\x1b[?69h\x1b[3;6s\x1b[2;4r\x1b[4;4H\n");
    EXPECT_EQ(t.row(1), "bbccccbbbb");
    EXPECT_EQ(t.row(3), "dd    dddd");
    // XY is written on columns 2-3; ICH 2 there shifts the band "XYee" to "  XY", dropping two
    // cells at the right margin, while cells beyond the margin stay.
    t.feed("\x1b[5;3HXY\x1b[5;3H\x1b[2@");
    EXPECT_EQ(t.row(4), "ee  XYeeee") << "ICH pushes cells out at the right margin";
    t.feed("\x1b[5;3H\x1b[3P");
    EXPECT_EQ(t.row(4), "eeY   eeee") << "DCH pulls cells in from the right margin";
}

// ---- Erasing, inserting and deleting ----

TEST(Editing, ErasedCellsTakeOnlyTheBackground) {
    ControlTerminal t;
    // After bold red on blue, ECH 2 on column 2 leaves only the blue background in the erased
    // cells, and the cursor does not move.
    t.feed("abcdef\x1b[1;31;44m\x1b[1;3H\x1b[2X");
    const CharData& erased = t.cell(2, 0);
    EXPECT_EQ(erased.code, 0);
    EXPECT_EQ(erased.attribute.bg, AttrColor::ansi256(4));
    EXPECT_EQ(erased.attribute.fg, AttrColor::defaultColor());
    EXPECT_EQ(erased.attribute.style, CharacterStyle::none);
    EXPECT_EQ(t.row(0), "ab  ef");
    EXPECT_EQ(t.x(), 2);
}

TEST(Editing, EraseInDisplayOnAScreenTallerThanOneBatch) {
    // The rows are blanked in batches; 70 rows take three.
    ControlTerminal t(6, 70);
    // ED 0 from 1-based row 3, column 2 keeps the "r" of r2 and blanks everything after it with
    // the blue background.
    t.fillRows(labelledRows(70)).feed("\x1b[44m\x1b[3;2H\x1b[J");
    EXPECT_EQ(t.row(1), "r1");
    EXPECT_EQ(t.row(2), "r");
    for (int r = 3; r < 70; ++r) {
        EXPECT_EQ(t.row(r), "") << r;
        EXPECT_EQ(t.cell(5, r).attribute.bg, AttrColor::ansi256(4)) << r;
    }
    // Marks the first and last rows, then ED 1 from the last column of 1-based row 69 clears from
    // the top through the cursor, so only row 70's "y" remains, on the default background.
    t.feed("\x1b[0m\x1b[1;1Hx\x1b[70;1Hy\x1b[69;6H\x1b[1J");
    for (int r = 0; r < 69; ++r)
        EXPECT_EQ(t.cell(0, r).attribute.bg, AttrColor::defaultColor()) << r;
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.row(69), "y");
}

TEST(Editing, EraseCharactersStopsAtTheEdge) {
    ControlTerminal t;
    // ECH 100 from 1-based column 76 is cut at the right edge, erasing only the last five cells.
    t.feed(std::string(80, 'x') + "\x1b[1;76H\x1b[100X");
    EXPECT_EQ(t.row(0), std::string(75, 'x'));
    EXPECT_EQ(t.x(), 75);
}

struct EditCase {
    const char* name;
    const char* bytes;
    const char* row;
};

class EditRow : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditRow, Gives) {
    const EditCase& c = GetParam();
    // Each case starts from "abcdefghij" with the cursor on d (column 3).
    ControlTerminal t(10, 3);
    t.feed("abcdefghij\x1b[1;4H").feed(c.bytes);
    EXPECT_EQ(t.row(0), c.row) << c.name;
}

// EL 5 is not one of 0-2 and leaves the row whole; ICH and DCH counts past the row clear
// everything from the cursor on.
INSTANTIATE_TEST_SUITE_P(Table, EditRow,
                         ::testing::Values(EditCase{"EL 0", "\x1b[K", "abc"},
                                           EditCase{"EL 1", "\x1b[1K", "    efghij"},
                                           EditCase{"EL 2", "\x1b[2K", ""},
                                           EditCase{"EL with another value", "\x1b[5K", "abcdefghij"},
                                           EditCase{"ICH", "\x1b[2@", "abc  defgh"},
                                           EditCase{"ICH beyond the row", "\x1b[99@", "abc"},
                                           EditCase{"DCH", "\x1b[2P", "abcfghij"},
                                           EditCase{"DCH beyond the row", "\x1b[99P", "abc"},
                                           EditCase{"ECH", "\x1b[3X", "abc   ghij"},
                                           EditCase{"ED 0", "\x1b[J", "abc"},
                                           EditCase{"ED 1", "\x1b[1J", "    efghij"}),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// "中文字" fills columns 0-5 of a 10-column row; each case cuts one of them.
class WideCut : public ::testing::TestWithParam<EditCase> {};

TEST_P(WideCut, LeavesNoHalfCharacter) {
    const EditCase& c = GetParam();
    ControlTerminal t(10, 3);
    t.feed("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97").feed(c.bytes);
    EXPECT_EQ(t.row(0), c.row) << c.name;
    // Besides the expected text, each width-2 cell must be followed by a width-0 filler, and each
    // filler must follow a width-2 cell.
    for (int col = 0; col < 10; ++col) {
        const CharData& cell = t.cell(col, 0);
        if (cell.width == 2) {
            EXPECT_EQ(t.cell(col + 1, 0).width, 0)
                << c.name << ": wide character at " << col << " lost its right half";
        }
        if (cell.width == 0) {
            EXPECT_TRUE(col > 0 && t.cell(col - 1, 0).width == 2) << c.name << ": stray filler at " << col;
        }
    }
}

// Erasing either half of a wide character clears the whole character: ECH on column 1, the right
// half of the first character, leaves two spaces. DECFRA with 88 (X) on 1-based column 5, the left
// half of the third character, puts X on column 4 and blanks column 5.
INSTANTIATE_TEST_SUITE_P(
    Table, WideCut,
    ::testing::Values(EditCase{"ECH on a right half", "\x1b[1;2H\x1b[X", "  \xE6\x96\x87\xE5\xAD\x97"},
                      EditCase{"ECH on a left half", "\x1b[1;3H\x1b[X", "\xE4\xB8\xAD  \xE5\xAD\x97"},
                      EditCase{"EL 0 from a right half", "\x1b[1;4H\x1b[K", "\xE4\xB8\xAD"},
                      EditCase{"EL 1 to a left half", "\x1b[1;3H\x1b[1K", "    \xE5\xAD\x97"},
                      EditCase{"ICH in a character", "\x1b[1;2H\x1b[@", "   \xE6\x96\x87\xE5\xAD\x97"},
                      EditCase{"DCH of a right half", "\x1b[1;2H\x1b[P", " \xE6\x96\x87\xE5\xAD\x97"},
                      EditCase{"ICH pushing one out at the edge", "\x1b[1;1H\x1b[5@",
                               "     \xE4\xB8\xAD\xE6\x96\x87"},
                      EditCase{"SU with margins through characters",
                               "\x1b[2;1Habcdefghij\x1b[?69h\x1b[2;5s\x1b[1;2r\x1b[S", " bcde"},
                      EditCase{"DECERA through a character", "\x1b[1;2;1;3$z", "    \xE5\xAD\x97"},
                      EditCase{"DECFRA over a left half", "\x1b[88;1;5;1;5$x", "\xE4\xB8\xAD\xE6\x96\x87X"}),
    [](const auto& info) {
        std::string name;
        for (char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// ---- Repetition, tabs, alignment ----

TEST(Editing, RepeatPrecedingCharacter) {
    ControlTerminal t(10, 5, 10);
    // REP 3 after x repeats it with the current red foreground, giving four x's.
    t.feed("\x1b[31mx\x1b[3b");
    EXPECT_EQ(t.row(0), "xxxx");
    EXPECT_EQ(t.cell(3, 0).attribute.fg, AttrColor::ansi256(1));
    t.feed("\x1b[2;1H\x1b[3b"); // at column 0: empty default cells
    EXPECT_EQ(t.cell(0, 1), CharData::Null);
    EXPECT_EQ(t.x(), 3);
    t.feed("\x1b[3;1H\xE4\xB8\xAD\x1b[2b"); // a wide character repeats whole
    EXPECT_EQ(t.row(2), "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");
    EXPECT_EQ(t.x(), 6);
    t.feed("\x1b[5;1Hz\x1b[999999999999b"); // saturates at twice the screen: 101 cells
    EXPECT_EQ(t.row(3), std::string(10, 'z'));
    EXPECT_EQ(t.row(4), "z");
}

TEST(Editing, TabStops) {
    ControlTerminal t;
    t.feed("\t");
    EXPECT_EQ(t.x(), 8);
    // TBC 3 clears every stop, HTS sets new ones at 0-based columns 10 and 20, and a tab from
    // column 0 then goes to 10.
    t.feed("\x1b[3g\x1b[1;11H\x1bH\x1b[1;21H\x1bH\x1b[1;1H\t");
    EXPECT_EQ(t.x(), 10);
    // CHT 2 passes the stop at 20 and, finding no stop after it, ends on the last column.
    t.feed("\x1b[2I");
    EXPECT_EQ(t.x(), 79) << "no stop after 20: the right edge";
    // CBT from column 29 goes back to the stop at 20.
    t.feed("\x1b[1;30H\x1b[Z");
    EXPECT_EQ(t.x(), 20);
    t.feed("\x1b[g\x1b[1;1H\x1b[2I");
    EXPECT_EQ(t.x(), 79) << "TBC 0 cleared the stop at 20";
}

TEST(Editing, ScreenAlignmentPattern) {
    ControlTerminal t(10, 4);
    // Region 2-3, a cursor at 1-based (4,4) and a blue background are set before DECALN; the
    // pattern fills every row with E, homes the cursor and resets the region to the full screen,
    // and its cells are expected to carry the blue background.
    t.feed("\x1b[2;3r\x1b[4;4H\x1b[44m\x1b#8");
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(t.row(r), std::string(10, 'E'));
    EXPECT_EQ(t.cell(9, 3).attribute.bg, AttrColor::ansi256(4));
    EXPECT_EQ(t.x(), 0);
    EXPECT_EQ(t.y(), 0);
    EXPECT_EQ(t.buffer().scrollTop(), 0) << "the test pattern clears the region";
    EXPECT_EQ(t.buffer().scrollBottom(), 3);
}

TEST(Editing, LineRenderModes) {
    ControlTerminal t;
    t.feed("\x1b#6");
    EXPECT_EQ(t.buffer().lines()[0].renderMode, BufferLine::RenderLineMode::doubleWidth);
    // ESC # 3, 4 and 5 on rows 1-3 set the top half, bottom half and single-width modes.
    t.feed("\n\x1b#3\n\x1b#4\n\x1b#5");
    EXPECT_EQ(t.buffer().lines()[1].renderMode, BufferLine::RenderLineMode::doubledTop);
    EXPECT_EQ(t.buffer().lines()[2].renderMode, BufferLine::RenderLineMode::doubledDown);
    EXPECT_EQ(t.buffer().lines()[3].renderMode, BufferLine::RenderLineMode::single);
}

// ---- Columns ----

TEST(Columns, InsertAndDeleteInEveryRowOfTheRegion) {
    ControlTerminal t(10, 4);
    // Region rows 2-3, cursor on column 2: DECIC 2 opens two columns in rows 1-2 only, leaving
    // rows 0 and 3 alone.
    t.fillRows(letterRows(4)).feed("\x1b[2;3r\x1b[44m\x1b[2;3H\x1b[2'}");
    EXPECT_EQ(t.row(0), "aaaaaaaaaa");
    EXPECT_EQ(t.row(1), "bb  bbbbbb");
    EXPECT_EQ(t.row(2), "cc  cccccc");
    EXPECT_EQ(t.cell(2, 1).code, 0x20);
    EXPECT_EQ(t.cell(2, 1).attribute, Attribute::empty) << "opened columns are empty spaces";
    // DECDC 3 removes columns 2-4 in the same rows, so 7 b's remain and three spaces with the blue
    // background come in at the right edge.
    t.feed("\x1b[3'~");
    EXPECT_EQ(t.row(1), "bbbbbbb");
    EXPECT_EQ(t.cell(9, 2).code, 0x20);
    EXPECT_EQ(t.cell(9, 2).attribute.bg, AttrColor::ansi256(4)) << "freed columns are background spaces";
    EXPECT_EQ(t.row(3), "dddddddddd");
}

TEST(Columns, BackAndForwardIndexScrollAtTheMargins) {
    ControlTerminal t(10, 2);
    // DECBI at column 0, the left margin, shifts each row right one column and blanks column 0.
    t.fillRows(letterRows(2))
        .feed("\x1b[1;1H\x1b"
              "6");
    EXPECT_EQ(t.row(0), " aaaaaaaaa");
    EXPECT_EQ(t.row(1), " bbbbbbbbb");
    // At 1-based column 5 (0-based 4), DECBI only steps left, to column 3.
    t.feed("\x1b[1;5H\x1b"
           "6");
    EXPECT_EQ(t.x(), 3) << "away from the margin it only moves";
    // DECFI on the last column shifts the row left instead, losing column 0's a.
    t.feed("\x1b[1;10H\x1b"
           "9");
    EXPECT_EQ(t.row(0), "aaaaaaaaa");
    // Away from the right margin DECFI only steps right: column 4 to 5.
    t.feed("\x1b[1;5H\x1b"
           "9");
    EXPECT_EQ(t.x(), 5);
}

// ---- Rectangles ----

TEST(Rectangles, FillEraseAndSelectiveErase) {
    ControlTerminal t(10, 4);
    // DECFRA fills with 65 (A) over rows 1-2, columns 1-2, using the yellow foreground set by SGR
    // 33.
    t.feed("\x1b[33m\x1b[65;1;1;2;2$x");
    EXPECT_EQ(t.row(0), "AA");
    EXPECT_EQ(t.row(1), "AA");
    EXPECT_EQ(t.cell(1, 1).attribute.fg, AttrColor::ansi256(3));
    // 1114112 is one past U+10FFFF and 27 is ESC; each is written as a space.
    t.feed("\x1b[1114112;1;1;1;1$x\x1b[27;2;1;2;1$x");
    EXPECT_EQ(t.cell(0, 0).code, 0x20) << "beyond Unicode: a space";
    EXPECT_EQ(t.cell(0, 1).code, 0x20) << "a control character: a space";
    // DECSERA over row 3, columns 2-3 clears the characters but keeps their red rendition; DECERA
    // below resets the rendition too.
    t.feed("\x1b[0m\x1b[3;1H\x1b[31mabcd\x1b[0m\x1b[3;2;3;3${");
    EXPECT_EQ(t.row(2), "a  d");
    EXPECT_EQ(t.cell(1, 2).attribute.fg, AttrColor::ansi256(1)) << "selective erase keeps the rendition";
    t.feed("\x1b[3;1;3;4$z");
    EXPECT_EQ(t.cell(0, 2).code, 0x20);
    EXPECT_EQ(t.cell(0, 2).attribute.fg, AttrColor::defaultColor());
    // Top 3 with bottom 1 describes no rectangle, so the space on row 2 stays.
    t.feed("\x1b[66;3;1;1;1$x"); // bottom above top: nothing
    EXPECT_EQ(t.cell(0, 2).code, 0x20);
}

TEST(Rectangles, OriginModeOffsetsTheRectangle) {
    ControlTerminal t(10, 6);
    // With region 3-5 and origin mode, rectangle row 1 is 0-based screen row 2; 66 fills it with
    // B.
    t.feed("\x1b[3;5r\x1b[?6h\x1b[66;1;1;1;1$x");
    EXPECT_EQ(t.row(2), "B");
    EXPECT_EQ(t.row(0), "");
}

TEST(Rectangles, CopyReadsTheSourceBeforeWriting) {
    ControlTerminal t(10, 4);
    // DECCRA copies columns 1-4 to column 3 of the same row; copying while reading would smear the
    // overlap into "ababab", reading first gives "ababcd".
    t.feed("abcdef\x1b[1;1;1;4;1;1;3;1$v");
    EXPECT_EQ(t.row(0), "ababcd");
    // Copies row 1's "ab" to row 3, column 1.
    t.feed("\x1b[1;1;1;2;1;3;1;1$v");
    EXPECT_EQ(t.row(2), "ab");
    t.feed("\x1b[1;1;1;2;2;4;1;1$v"); // page 2 does not exist
    EXPECT_EQ(t.row(3), "");
    // The destination starts at column 9 of a 10-column row, so only two cells are written: "ab"
    // on columns 8-9.
    t.feed("\x1b[1;1;1;2;1;4;9;1$v"); // clipped at the right edge
    EXPECT_EQ(t.row(3), "        ab");
}

TEST(Rectangles, ChecksumOnlyForATrustedProgram) {
    ControlTerminal t(10, 4);
    t.feed("ab\x1b[2;1H\xE4\xB8\xAD");
    // 0x00c3 is the sum of a and b: 0x61 + 0x62.
    EXPECT_EQ(t.reply("\x1b[7;1;1;1;1;2*y"), "\x1bP7!~00c3\x1b\\");
    // An empty cell counts as a space; a wide character's filler too.
    EXPECT_EQ(t.reply("\x1b[1;1;1;3;1;3*y"), "\x1bP1!~0020\x1b\\");
    // Row 2 holds the wide character U+4E2D plus its filler counted as a space: 0x4E2D + 0x20 =
    // 0x4E4D.
    EXPECT_EQ(t.reply("\x1b[1;1;2;1;2;2*y"), "\x1bP1!~4e4d\x1b\\");
    EXPECT_EQ(t.reply("\x1b[7;1*y"), "\x1bP7!~0000\x1b\\") << "too few parameters";
    // Once the host stops trusting the program, even a full request answers 0000.
    t.host.trusted = false;
    EXPECT_EQ(t.reply("\x1b[7;1;1;1;5;5*y"), "\x1bP7!~0000\x1b\\");
    // ESC SP G switches replies to 8-bit controls, so the same answer is framed by 0x90 (DCS) and
    // 0x9c (ST).
    t.feed("\x1b G");
    EXPECT_EQ(t.reply("\x1b[7;1;1;1;5;5*y"), "\x90"
                                             "7!~0000\x9c");
}

} // namespace
} // namespace grelmark::testing

TEST(MarginScroll, LineFeedAndReverseIndexMoveOnlyTheBand) {
    // 10 x 4, rows 1..3 with columns 3..5 as the band (1-based, as sent).
    grelmark::testing::TestTerminal t(10, 4, 10);
    t.feed("aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\r\ndddddddddd");
    // Region rows 1-3 and margins 3-5 mean 0-based rows 0-2 and columns 2-4; only those columns of
    // those rows may move.
    t.feed("\x1b[?69h\x1b[1;3r\x1b[3;5s");
    // The cursor on 1-based column 4 is inside the band, so the LF scrolls the band up one instead
    // of moving the cursor down.
    t.feed("\x1b[3;4H\n"); // LF at the region's bottom, inside the band
    EXPECT_EQ(t.row(0), "aabbbaaaaa");
    EXPECT_EQ(t.row(1), "bbcccbbbbb");
    EXPECT_EQ(t.row(2), "cc   ccccc");
    EXPECT_EQ(t.row(3), "dddddddddd");
    // RI on the region's top row inside the band scrolls the band down, which brings rows 1 and 2
    // back and blanks row 0's band.
    t.feed("\x1b[1;4H\x1bM"); // RI at the region's top
    EXPECT_EQ(t.row(0), "aa   aaaaa");
    EXPECT_EQ(t.row(1), "bbbbbbbbbb");
    EXPECT_EQ(t.row(2), "cccccccccc");
    EXPECT_EQ(t.row(3), "dddddddddd");
}

namespace grelmark::testing {
namespace {

// DEL is padding: in text, in a long run, between a character and its
// continuation bytes, in insert mode and under a character set it leaves
// neither a cell nor a cursor step.
TEST(ControlFunctions, DeleteCharacterDoesNothing) {
    // feeds are sent one after another to the same terminal, so a DEL at the end of one feed is
    // also checked.
    const struct {
        const char* name;
        std::vector<std::string> feeds;
        std::string row;
    } cases[] = {
        {"between letters",
         {"ab\x7f"
          "c"},
         "abc"},
        {"alone and repeated", {"\x7f\x7f", "x\x7f"}, "x"},
        {"in a long run",
         {std::string(30, 'a') + "\x7f" + std::string(30, 'b')},
         std::string(30, 'a') + std::string(30, 'b')},
        {"in insert mode",
         {"xy\r\x1b[4h\x7f"
          "a\x7f"},
         "axy"},
        {"under the line-drawing set", {"\x1b(0q\x7fq\x1b(B"}, "\u2500\u2500"},
        {"after wide text",
         {"\xe4\xb8\x80\x7f"
          "b"},
         "\xe4\xb8\x80"
         "b"},
    };
    // A fresh 80x4 terminal per case; DEL must also produce no reply.
    for (const auto& c : cases) {
        ControlTerminal t(80, 4);
        for (const std::string& bytes : c.feeds)
            t.feed(bytes);
        EXPECT_EQ(t.row(0), c.row) << c.name;
        EXPECT_EQ(t.host.replies, "") << c.name;
    }
}

// A host that says nothing about trust gets no screen contents back.
TEST(Reports, ChecksumIsZeroUnlessTheHostTrustsTheProgram) {
    TestTerminal t(20, 4);
    t.feed("abc\x1b[5;1;1;1;1;3*y");
    EXPECT_EQ(t.delegate.replies, "\x1bP5!~0000\x1b\\");
}

TEST(Diagnostics, GoToTheHostsLogHookOnly) {
    TestTerminal t;
    // Logging is turned on so the unknown sequences below produce messages, which must reach
    // delegate.logLines and neither stdout nor stderr.
    t.terminal.silentLog = false;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // ?5W is an unknown CSI, ESC # 9 an unknown ESC and ?9999h an unknown private mode, each
    // giving one log line.
    t.feed("\x1b[?5W\x1b#9\x1b[?9999h");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(t.delegate.logLines,
              (std::vector<std::string>{"Grelmark: Unknown CSI Code (collect=[63] code=W pars=[5])",
                                        "Grelmark: Unknown ESC Code: ESC + 9 txt=[35]",
                                        "Unhandled DEC Private Mode Set (DECSET) with 9999"}));
}

} // namespace
} // namespace grelmark::testing
