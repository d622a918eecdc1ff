// Selections over recorded program screens and the text they copy: soft
// wraps joined, hard ends as newlines, wide characters and clusters once,
// trailing blanks trimmed, rectangles; word, expression and row selection.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include "Grelmark/Core/Selection/SelectionService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace grelmark;
using grelmark::testing::TestTerminal;

namespace {

std::string readRecording(const std::string& name) {
    std::ifstream in(std::string(KORVID_SOURCE_DIR) + "/tests/data/recordings/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// t is declared before selection, so the terminal exists when the service is built on it, and the
// recording is fed only after both exist.
struct Recorded {
    TestTerminal t{80, 24, 100};
    SelectionService selection{t.terminal};
    explicit Recorded(const std::string& name) { t.feed(readRecording(name)); }
    // Positions are viewport rows here; the ring row adds the view offset.
    Position at(int col, int row) const { return {col, row + t.terminal.getTopVisibleRow()}; }
};

struct ExtractCase {
    const char* name;
    const char* recording;
    Position start; // viewport rows
    Position end;
    bool rectangle;
    std::string text;
};

class Extraction : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(Extraction, Text) {
    const ExtractCase& c = GetParam();
    Recorded r(c.recording);
    r.selection.setRectangular(c.rectangle);
    r.selection.setSelection(r.at(c.start.col, c.start.row), r.at(c.end.col, c.end.row));
    EXPECT_EQ(r.selection.getSelectedText(), c.text);
}

const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string cjk = "中文字符宽度测试";

// End column 80 is one past the last of 80 columns, so it takes rows to their end. In Rectangle,
// only columns 13 up to 23 of rows 0 to 3 are taken and each piece is trimmed. EmptyRange gives
// empty text because both ends are equal.
INSTANTIATE_TEST_SUITE_P(
    Recordings, Extraction,
    ::testing::Values(
        // Three rows the terminal wrapped come back as one line.
        ExtractCase{"SoftWrapsJoined",
                    "unicode_mix.vt",
                    {0, 1},
                    {80, 3},
                    false,
                    "long: " + alphabet + alphabet + alphabet + alphabet + alphabet + alphabet +
                        "abcdefghijklmn"},
        ExtractCase{
            "HardEndsAreNewlines",
            "unicode_mix.vt",
            {0, 7},
            {80, 9},
            false,
            "marks: e\u0301 a\u0308 n\u0303 o\u0302\u0323 Z\u0335\nflags: 🇰🇷 🇯🇵 🇺🇸 🇩🇪|\ntab:    x       y"},
        // A wide character that did not fit leaves no blank in the joined text.
        ExtractCase{
            "CjkAcrossTheWrap", "unicode_mix.vt", {62, 4}, {80, 5}, false, "试" + cjk + cjk + cjk + cjk},
        // Starting on the right half of a wide character takes it once.
        ExtractCase{"RightHalfStart", "unicode_mix.vt", {6, 4}, {9, 4}, false, "漢字"},
        ExtractCase{"EmojiClustersOnce",
                    "unicode_mix.vt",
                    {0, 6},
                    {80, 6},
                    false,
                    "emoji: 👍🏽 👨‍👩‍👧 🏳️‍🌈 ❤️ ✌️ 😀x"},
        ExtractCase{"TabsBecomeSpaces", "unicode_mix.vt", {0, 9}, {80, 9}, false, "tab:    x       y"},
        // A selection ending in blank rows drops them.
        ExtractCase{"TrailingBlankRowsDropped", "unicode_mix.vt", {0, 10}, {80, 20}, false, "end"},
        ExtractCase{"TrailingBlanksPerRow",
                    "ls.vt",
                    {0, 0},
                    {13, 2},
                    false,
                    "Africa/      Cuba@     GMT+0@      Kwajalein@  Poland@     Zulu@\n"
                    "America/     EET       GMT-0@      Libya@      Portugal@   iso3166.tab\nAntarctica/"},
        ExtractCase{"Rectangle", "ls.vt", {13, 0}, {23, 3}, true, "Cuba@\nEET\nEST\nEST5EDT"},
        ExtractCase{"RectangleOverWideCharacters", "unicode_mix.vt", {5, 4}, {9, 5}, true, "漢字\n字符宽"},
        ExtractCase{"EmptyRange", "ls.vt", {5, 1}, {5, 1}, false, ""},
        // End before start reads in reading order.
        ExtractCase{"Reversed", "ls.vt", {17, 1}, {13, 1}, false, "EET"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, RowAndAllIncludeTheLastCell) {
    TestTerminal t(10, 4, 10);
    // Thirteen characters wrap on ten columns, so row 0 holds 0 to 9 and row 1 holds "abc" before
    // the hard break, with "xyz" on row 2.
    t.feed("0123456789abc\r\nxyz");
    SelectionService s(t.terminal);
    s.selectRow(0);
    // selectRow takes all ten cells, including column 9, the last one.
    EXPECT_EQ(s.getSelectedText(), "0123456789");
    EXPECT_EQ(s.selectionMode(), SelectionService::SelectionMode::row);
    s.selectAll();
    // selectAll joins the soft wrap and turns the hard break into a newline.
    EXPECT_EQ(s.getSelectedText(), "0123456789abc\nxyz");
}

struct WordCase {
    const char* name;
    const char* line;
    int col;
    std::string selected;
};

class WordSelection : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordSelection, Select) {
    const WordCase& c = GetParam();
    TestTerminal t(20, 4, 10);
    t.feed(c.line);
    SelectionService s(t.terminal);
    s.selectWordOrExpression({c.col, 0});
    EXPECT_EQ(s.getSelectedText(), c.selected);
    EXPECT_EQ(s.selectionMode(), SelectionService::SelectionMode::word);
}

// In "f (a (b) c) d", column 2 is the opening and column 10 the closing parenthesis, so both
// select the balanced group, and an unmatched one selects nothing. "0123456789 abcdefghi" fills
// all 20 columns, and column 40, beyond the row, still finds the word in the last columns. In
// WideLetters, column 5 is the second wide character after "ab ".
INSTANTIATE_TEST_SUITE_P(Words, WordSelection,
                         ::testing::Values(WordCase{"Token", "cp foo.bar-baz_1 x", 7, "foo.bar-baz_1"},
                                           WordCase{"BalancedForward", "f (a (b) c) d", 2, "(a (b) c)"},
                                           WordCase{"BalancedBackward", "f (a (b) c) d", 10, "(a (b) c)"},
                                           WordCase{"Unbalanced", "f (a (b c", 2, ""},
                                           WordCase{"OtherCharacterAlone", "a = b", 2, "="},
                                           // A word that ends in the last column keeps its last letter.
                                           WordCase{"LastColumn", "0123456789 abcdefghi", 15, "abcdefghi"},
                                           WordCase{"PastTheLastColumn", "0123456789 abcdefghi", 40,
                                                    "abcdefghi"},
                                           WordCase{"WideLetters", "ab 漢字かな cd", 5, "漢字かな"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, SpacesRunAndEmptyCells) {
    TestTerminal t(20, 4, 10);
    t.feed("a    b");
    SelectionService s(t.terminal);
    // "a    b" puts a at 0, spaces at 1 to 4 and b at 5, so a click on a space selects the whole
    // run: start 1, end 5, one past it.
    s.selectWordOrExpression({3, 0});
    EXPECT_EQ(s.start(), (Position{1, 0}));
    EXPECT_EQ(s.end(), (Position{5, 0}));
    // Past the text, the empty cells from 6 up to the row's width of 20 are selected as one run.
    s.selectWordOrExpression({12, 0});
    EXPECT_EQ(s.start(), (Position{6, 0}));
    EXPECT_EQ(s.end(), (Position{20, 0}));
}

TEST(Selection, DragAndShiftExtendByWordsAndRows) {
    TestTerminal t(40, 6, 10);
    t.feed("one two three four\r\nfive six\r\nseven");
    SelectionService s(t.terminal);
    s.selectWordOrExpression({5, 0}); // two
    // The anchor word "two" covers columns 4 to 6, and dragging right to column 10 inside "three"
    // extends to that word's end.
    s.dragExtend({10, 0});            // inside three: extends to its end
    EXPECT_EQ(s.getSelectedText(), "two three");
    // Dragging left of the anchor keeps the anchor word's end and moves the start to the word
    // under the pointer.
    s.dragExtend({1, 0}); // before the anchor: the word "one" through "two"
    EXPECT_EQ(s.getSelectedText(), "one two");
    s.shiftExtend({6, 1}); // Shift-click in "six": that word's end
    EXPECT_EQ(s.getSelectedText(), "one two three four\nfive six");
    s.selectRow(1);
    s.dragExtend({0, 0});
    // After selectRow, drags extend by whole rows, and row 1 stays selected in either direction.
    EXPECT_EQ(s.getSelectedText(), "one two three four\nfive six");
    s.dragExtend({2, 2});
    EXPECT_EQ(s.getSelectedText(), "five six\nseven");
}

TEST(Selection, FollowsItsTextWhileOutputScrolls) {
    // Three rows on screen with five rows of scrollback: five new lines move "beta" into the
    // scrollback and the selection follows it, and ten more push it past the top.
    TestTerminal t(20, 3, 5);
    t.feed("alpha\r\nbeta\r\ngamma");
    SelectionService s(t.terminal);
    int changes = 0;
    s.onChange = [&] { ++changes; };
    s.selectWordOrExpression({1, 1}); // beta
    // onChange fires once for the new selection.
    EXPECT_EQ(changes, 1);
    for (int i = 0; i < 5; ++i)
        t.feed("\r\nmore");
    EXPECT_TRUE(s.active());
    EXPECT_EQ(s.getSelectedText(), "beta");
    // Scrolled past the scrollback's top: gone.
    for (int i = 0; i < 10; ++i)
        t.feed("\r\nmore");
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.getSelectedText(), "");
}

TEST(Selection, BelongsToTheScreenItWasMadeOn) {
    TestTerminal t(20, 3, 5);
    t.feed("text");
    SelectionService s(t.terminal);
    s.selectRow(0);
    // ESC [?1049h switches to the alternate screen. The selection made on the main screen is
    // inactive there and becomes active again after ESC [?1049l returns to the main screen.
    t.feed("\x1b[?1049h");
    EXPECT_FALSE(s.active());
    t.feed("\x1b[?1049l");
    EXPECT_TRUE(s.active());
    // setActive(false) makes getSelectedText return empty text.
    s.setActive(false);
    EXPECT_EQ(s.getSelectedText(), "");
}

} // namespace
