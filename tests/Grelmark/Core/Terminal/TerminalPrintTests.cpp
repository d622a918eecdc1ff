/*
 * Feeds byte streams into a TestTerminal and checks the cells, the cursor and the grapheme table
 * that result. The tests cover how UTF-8 is decoded across feed calls and around escapes, and how
 * marks, selectors, regional indicators and joiner sequences merge into one cell and set its
 * width. They also cover how runs wrap at the edge and inside margins. Several tests feed the same
 * input whole and then one byte at a time and require identical results, so the run path and the
 * one-character path must stay in step. The long session checks that reclaiming grapheme table
 * entries never loses marks still on screen.
 */
#include "Grelmark/Core/Unicode/Utf8.h"
#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace grelmark;
using grelmark::testing::TestTerminal;

// The lead byte is held from one feed call to the next until its continuation arrives. The pair
// lands in column 0 as one character, 'x' goes to column 1, and the cursor ends at 2.
TEST(TerminalPrint, Utf8SplitAcrossFeedsPrintsOneCharacter) {
    TestTerminal t;
    t.feed("\xC3").feed("\xA9x");
    EXPECT_EQ(t.text(0, 0), "\xC3\xA9");
    EXPECT_EQ(t.text(1, 0), "x");
    EXPECT_EQ(t.x(), 2);
}

// An escape that arrives while a multibyte sequence is incomplete drops the pending lead byte, so
// only the 'A' printed after the SGR reaches the row.
TEST(TerminalPrint, PartialCharacterIsDroppedAtAnEscape) {
    TestTerminal t;
    t.feed("\xC3\x1b[mA");
    EXPECT_EQ(t.row(0), "A");
}

TEST(TerminalPrint, InvalidBytes) {
    TestTerminal t;
    // A stray Latin-1 byte shows as itself, a C1 byte shows nothing, a broken
    // sequence shows its lead byte and goes on with the next character.
    t.feed("a\xE9"
           "b\x85"
           "c\xE4z");
    // The expected row is UTF-8: each stray byte is re-encoded as a two-byte character, and the C1
    // byte leaves no cell, so 'b' and 'c' sit next to each other.
    EXPECT_EQ(t.row(0), "a\xC3\xA9"
                        "bc\xC3\xA4z");
}

// DEL has no width and a broken sequence shows every byte it held, on every
// print path: fed whole, one byte at a time, and in long runs.
TEST(TerminalPrint, DelAndBrokenSequencesAlikeWholeOrBytewise) {
    // With forty letters around a DEL, the whole feed goes down the long-run path, so DEL must
    // also be skipped inside a run.
    const std::string longRun = std::string(20, 'a') + "\x7f" + std::string(20, 'b');
    // The last case is a three-byte lead with only one continuation, followed by a valid two-byte
    // character. Both bytes of the broken sequence print as characters of their own, and then the
    // valid one prints.
    const struct {
        std::string input, row;
    } cases[] = {
        {"ab\x7f"
         "cd",
         "abcd"},
        {"\x7f", ""},
        {"\xC3\xA9\x7fx", "\xC3\xA9x"},
        {"ab\x7f\x1b[1mcd\x7f", "abcd"},
        {longRun, std::string(20, 'a') + std::string(20, 'b')},
        {"a\xE4\xA4\xCD\xB4z", "a\xC3\xA4\xC2\xA4\xCD\xB4z"},
    };
    // Each input is checked on both paths. The x comparison catches a path that counts DEL or a
    // broken byte as a cell even when the visible text is the same.
    for (const auto& c : cases) {
        TestTerminal whole, bytewise;
        whole.feed(c.input);
        for (char byte : c.input)
            bytewise.feed(std::string(1, byte));
        EXPECT_EQ(whole.row(0), c.row) << c.input;
        EXPECT_EQ(bytewise.row(0), c.row) << c.input;
        EXPECT_EQ(whole.x(), bytewise.x()) << c.input;
    }
}

// Base and mark share cell 0, whose code is at or above firstGraphemeCode, so it is a cluster code
// rather than a scalar. 'x' still lands in column 1 and the cursor ends at 2.
TEST(TerminalPrint, CombiningMarkJoinsItsBase) {
    TestTerminal t;
    t.feed("e\xCC\x81x");
    EXPECT_GE(t.cell(0, 0).code, CharData::firstGraphemeCode);
    EXPECT_EQ(t.text(0, 0), "e\xCC\x81");
    EXPECT_EQ(t.text(1, 0), "x");
    EXPECT_EQ(t.x(), 2);
}

// A wide character with nothing attached keeps its scalar as its code, so the table stays empty.
// Each one takes a width-2 cell followed by a width-0 cell, so two of them move the cursor to 4.
TEST(TerminalPrint, ALoneScalarIsItsOwnCode) {
    TestTerminal t;
    t.feed("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    EXPECT_EQ(t.cell(0, 0).code, 0x1F600);
    EXPECT_EQ(t.cell(2, 0).code, 0x1F600);
    EXPECT_EQ(t.terminal.graphemeTable().size(), 0u);
    EXPECT_EQ(t.cell(0, 0).width, 2);
    EXPECT_EQ(t.cell(1, 0).width, 0);
    EXPECT_EQ(t.x(), 4);
}

// A trailing emoji presentation selector widens the previous character to two cells, which puts
// '|' in column 2.
TEST(TerminalPrint, EmojiPresentationSelectorWidens) {
    TestTerminal t(10, 3);
    t.feed("\xE2\x9D\xA4\xEF\xB8\x8F|");
    EXPECT_EQ(t.cell(0, 0).width, 2);
    EXPECT_EQ(t.text(2, 0), "|");
    // At the last column there is no room: the cell stays narrow.
    t.feed("\r\n\x1b[10G\xE2\x9D\xA4\xEF\xB8\x8F");
    // The narrow cell still holds the selector in its cluster text.
    EXPECT_EQ(t.cell(9, 1).width, 1);
    EXPECT_EQ(t.text(9, 1), "\xE2\x9D\xA4\xEF\xB8\x8F");
}

TEST(TerminalPrint, TextPresentationSelectorNarrows) {
    TestTerminal t;
    t.feed("\xE2\x8C\x9A\xEF\xB8\x8E|"); // WATCH + VS15
    // The text selector leaves the cell one wide, so '|' follows in column 1.
    EXPECT_EQ(t.cell(0, 0).width, 1);
    EXPECT_EQ(t.text(1, 0), "|");
}

// A selector after a base with no variants is not merged, so the cell keeps the plain scalar 'a'
// as its code.
TEST(TerminalPrint, SelectorAfterBaseWithoutVariantsIsIgnored) {
    TestTerminal t;
    t.feed("a\xEF\xB8\x8F");
    EXPECT_EQ(t.cell(0, 0).code, 'a');
}

// Each sequence becomes one cluster two cells wide: the indicator pair, the joined people and the
// hand with its modifier. Each one moves the cursor on by exactly two: 2, then 4, then 6.
TEST(TerminalPrint, FlagsAndZwjSequences) {
    TestTerminal t;
    t.feed("\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7"); // KR flag
    EXPECT_EQ(t.cell(0, 0).width, 2);
    EXPECT_EQ(t.x(), 2);
    t.feed("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // family
    EXPECT_EQ(t.text(2, 0), "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    EXPECT_EQ(t.x(), 4);
    t.feed("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up + skin tone
    EXPECT_EQ(t.text(4, 0), "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    EXPECT_EQ(t.x(), 6);
}

// With narrow indicators a lone one takes a single cell. When its partner arrives, the pair is
// regrouped into cell 0 with width 2 and the cursor moves to 2 rather than 3.
TEST(TerminalPrint, NarrowRegionalIndicators) {
    TerminalOptions options;
    options.regionalIndicatorWidth = RegionalIndicatorWidth::narrow;
    grelmark::testing::RecordingDelegate delegate;
    Terminal terminal(&delegate, options);
    terminal.feed("\xF0\x9F\x87\xB0");
    EXPECT_EQ(terminal.getCharData(0, 0)->width, 1);
    EXPECT_EQ(terminal.getCursorLocation().first, 1);
    terminal.feed("\xF0\x9F\x87\xB7");
    EXPECT_EQ(terminal.getCharData(0, 0)->width, 2);
    EXPECT_EQ(terminal.getCursorLocation().first, 2);
}

// Five columns leave one free cell after four letters, which is too few for a width-2 character.
// It moves whole to row 1, and that row is flagged as wrapped.
TEST(TerminalPrint, WideCharacterWrapsWhole) {
    TestTerminal t(5, 3);
    t.feed("abcd\xE4\xB8\x80"); // four letters then a wide character that does not fit
    EXPECT_EQ(t.row(0), "abcd");
    EXPECT_EQ(t.row(1), "\xE4\xB8\x80");
    EXPECT_TRUE(t.terminal.getLine(1)->isWrapped);
    // With autowrap off the wide character is dropped.
    t.feed("\x1b[?7l\x1b[3;1Habcd\xE4\xB8\x80");
    EXPECT_EQ(t.row(2), "abcd");
}

TEST(TerminalPrint, AsciiRunsAtTheRightEdge) {
    // SGR between runs hands each run to the printer on its own.
    struct Case {
        const char* name;
        const char* bytes;
        std::vector<std::string> rows;
        // x and y are the expected zero-based cursor column and row after the bytes are fed.
        int x, y;
    };
    // In the margin case the columns run from 1 to 3: 'a' and 'b' fill columns 2 and 3, 'c' wraps
    // to column 1 of row 1 before "de", and 'f' wraps to row 2, leaving x at 2. In the scroll case
    // the LF at the bottom of rows 1 and 2 moves "ab" up, and "cd" prints from column 2 of the new
    // blank row.
    const Case cases[] = {
        {"a run that fills the row leaves the next one to wrap", "abcdef\x1b[mg", {"abcdef", "g", ""}, 1, 1},
        {"one cell in the last column", "\x1b[1;6Hx\x1b[my", {"     x", "y", ""}, 1, 1},
        {"a run one cell too long wraps", "\x1b[1;4Habcd", {"   abc", "d", ""}, 1, 1},
        {"without autowrap the last cell is overwritten", "\x1b[?7l\x1b[1;4Habcd", {"   abd", "", ""}, 6, 0},
        {"runs wrap inside left and right margins",
         "\x1b[?69h\x1b[2;4s\x1b[1;3Habc\x1b[mde\x1b[mf",
         {"  ab", " cde", " f"},
         2,
         2},
        {"right of the right margin a run still wraps to the next row",
         "\x1b[?69h\x1b[2;4s\x1b[1;5Hab",
         {"", " ab", ""},
         3,
         1},
        {"after a region scroll the cursor row is the new blank row",
         "\x1b[2;3r\x1b[3;1Hab\n\x1b[mcd",
         {"", "ab", "  cd"},
         4,
         2},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh 6x3 terminal, so no mode or margin carries over from the case
        // before.
        TestTerminal t(6, 3);
        t.feed(c.bytes);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(t.row(r), c.rows[size_t(r)]) << c.name << ", row " << r;
        EXPECT_EQ(t.x(), c.x) << c.name;
        EXPECT_EQ(t.y(), c.y) << c.name;
    }
}

// After the range is cleared, printing on row 2 (placed there by CUP 3;1) must mark exactly that
// row in both the plain range and the scroll-invariant range.
TEST(TerminalPrint, PrintingMarksItsRowAfterTheRangeIsCleared) {
    TestTerminal t(10, 4);
    t.feed("\x1b[3;1Ha");
    t.terminal.clearUpdateRange();
    t.feed("\x1b[mb");
    EXPECT_EQ(t.terminal.getUpdateRange(), std::make_pair(2, 2));
    EXPECT_EQ(t.terminal.getScrollInvariantUpdateRange(), std::make_pair(2, 2));
}

// While the special graphics set is in G0, the three letters print as line-drawing characters.
// Once ASCII is selected again, the same letters print as themselves.
TEST(TerminalPrint, DecSpecialGraphics) {
    TestTerminal t;
    t.feed("\x1b(0lqk\x1b(Blqk");
    EXPECT_EQ(t.row(0), "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90lqk");
}

// 45 letters in 10 columns fill four rows and five cells of a fifth. Three rows fit on screen, so
// two scroll into history, yBase is 2, and the screen starts at letter 20, 'u'.
TEST(TerminalPrint, LongLinesWrapAndScrollIntoHistory) {
    TestTerminal t(10, 3, 100);
    std::string text;
    for (int i = 0; i < 45; ++i)
        text += char('a' + i % 26);
    t.feed(text);
    EXPECT_EQ(t.row(0), "uvwxyzabcd");
    EXPECT_EQ(t.row(1), "efghijklmn");
    EXPECT_EQ(t.row(2), "opqrs");
    EXPECT_EQ(t.terminal.activeBuffer().yBase(), 2);
}

TEST(TerminalPrint, MinimumSize) {
    TestTerminal t;
    // The 1x0 request is raised to the minimum of two columns and one row.
    t.terminal.resize(1, 0);
    EXPECT_EQ(t.terminal.getDims(), std::make_pair(2, 1));
}

TEST(TerminalPrint, SilentLogPrintsNothing) {
    TestTerminal t;
    ::testing::internal::CaptureStdout();
    // Unknown CSI, OSC and APC sequences must be dropped without writing anything to standard
    // output.
    t.feed("\x1b[99;99~\x1b]999;x\x07\x1b_Xabc\x1b\\");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(TerminalPrint, GraphemeTableIsBounded) {
    TestTerminal t;
    // A cell keeps absorbing marks only up to the cluster cap.
    std::string marks = "e";
    for (int i = 0; i < 1000; ++i)
        marks += "\xCC\x81";
    t.feed(marks + "x");
    EXPECT_EQ(t.text(1, 0), "x");
    // clusterFor turns the cell code back into its scalars. However many marks were fed, that
    // cluster holds at most maxClusterLength of them, and 'x' still lands in column 1.
    std::u32string cluster = t.terminal.clusterFor(t.cell(0, 0).code);
    EXPECT_LE(cluster.size(), Terminal::maxClusterLength);
}

namespace {

// Lines of clusters that rarely repeat: a Latin or Han base with one to three
// combining marks, from a fixed seed.
class CombiningText {
public:
    explicit CombiningText(uint32_t seed) : state_(seed) {}

    // Builds one line: each step adds either a two-cell base from the range starting at 0x4E00 or
    // one lowercase letter, then one to three code points from 0x300 to 0x36F. A wide base at cell
    // 69 takes the line to 71 cells, which still fits in 80 columns; each line ends with CR LF.
    void appendLine(std::string& out) {
        for (int cells = 0; cells < 70;) {
            if (next() % 3 == 0) {
                appendUtf8(out, char32_t(0x4E00 + next() % 0x5000));
                cells += 2;
            } else {
                out += char('a' + next() % 26);
                cells += 1;
            }
            for (uint32_t marks = 1 + next() % 3; marks > 0; --marks)
                appendUtf8(out, char32_t(0x300 + next() % 0x70));
        }
        out += "\r\n";
    }

private:
    // A linear congruential step. Its low bits repeat quickly, so the top 24 bits are returned.
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // Generator state: the same seed always produces the same text.
    uint32_t state_;
};

} // namespace

TEST(TerminalPrint, CombiningMarksSurviveALongSession) {
    // Far more distinct clusters than the grapheme table holds pass through
    // the screen (it fills and is reclaimed many times over); the last
    // screen must still show every mark.
    TestTerminal t(80, 24, 1000);
    CombiningText text(1);
    std::string chunk;
    size_t fed = 0;
    // About 1 MiB is fed in chunks of at least 64 KiB. Each chunk is built from whole lines, so no
    // feed call splits a cluster.
    while (fed < (size_t(1) << 20)) {
        chunk.clear();
        while (chunk.size() < (size_t(1) << 16))
            text.appendLine(chunk);
        t.feed(chunk);
        fed += chunk.size();
    }
    // Homing the cursor and clearing the screen first means the final 23 lines, from a different
    // seed, decide the screen on their own.
    std::string last = "\x1b[H\x1b[2J";
    CombiningText finalText(2);
    for (int i = 0; i < 23; ++i)
        finalText.appendLine(last);
    t.feed(last);

    // A fresh terminal fed only the final text gives the reference rows. At least three reclaims
    // prove that the table really was refilled during the session.
    TestTerminal alone(80, 24, 1000);
    alone.feed(last);
    EXPECT_GE(t.terminal.graphemeTable().reclaimCount(), 3u);
    for (int row = 0; row < 24; ++row)
        ASSERT_EQ(t.row(row), alone.row(row)) << "row " << row;
}

TEST(TerminalPrint, RunsWrittenWholeMatchCharactersWrittenOneByOne) {
    // Fed whole, text goes through the runs written straight into a row; fed
    // a byte at a time, every character and mark goes the one-by-one way.
    // Both must give the same cells.
    const std::vector<std::string> pieces = {"abc ",
                                             "x",
                                             "e\xCC\x81",
                                             "o\xCC\x88\xCC\xA3",
                                             "\xE4\xB8\x80",
                                             "\xEA\xB0\x80\xE1\x86\xA8",
                                             "\xCE\xB1\xCE\xB2",
                                             "\xF0\x9F\x98\x80",
                                             "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                             "\xE2\x9D\xA4\xEF\xB8\x8F",
                                             "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                             "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
                                             "\xCC\x81",
                                             "\r\n",
                                             "\x1b[5G",
                                             "\x1b[4h",
                                             "\x1b[4l",
                                             "\x1b[?7l",
                                             "\x1b[?7h",
                                             "\x1b[?69h\x1b[3;15s",
                                             "\x1b[?69l",
                                             "\x1b(0qx\x1b(B",
                                             "\x1b[31m",
                                             "\x1b[m",
                                             "\x1b[2;1H"};
    // The fixed seed keeps all 20 rounds reproducible. Each round joins 300 random pieces,
    // including a lone mark, so marks land after controls, at margins and at the edge.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += pieces[random() % pieces.size()];
        // A 17x6 screen with 20 lines of history makes wraps and scrolls frequent.
        TestTerminal whole(17, 6, 20);
        whole.feed(text);
        TestTerminal bytes(17, 6, 20);
        for (char byte : text)
            bytes.feed(std::string_view(&byte, 1));
        for (int row = 0; row < 6; ++row) {
            ASSERT_EQ(whole.row(row), bytes.row(row)) << "round " << round << " row " << row;
            for (int col = 0; col < 17; ++col) {
                // Cells are compared with their own equality, which catches differences the row
                // text hides, such as width.
                ASSERT_EQ(whole.cell(col, row), bytes.cell(col, row))
                    << "round " << round << " row " << row << " col " << col;
            }
        }
        ASSERT_EQ(whole.x(), bytes.x()) << "round " << round;
        ASSERT_EQ(whole.y(), bytes.y()) << "round " << round;
    }
}
