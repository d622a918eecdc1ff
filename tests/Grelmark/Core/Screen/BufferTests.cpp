/*
 * Tests for the screen buffer: a ring of rows holding scrollback and the screen, the cursor and
 * saved cursor, scroll region and margins, tab stops, per-row image counts, ASCII and
 * single-character insertion, and resize with reflow of wrapped rows. TestBuffer wires the scroll
 * callback the way the terminal does and prints ASCII with a newline taken as carriage return plus
 * line feed; rows() lists every ring row with a '+' on continuation rows, so expectations read as
 * lists of strings. Two randomized tests check, after every step, the invariants the terminal
 * relies on and that reflow keeps each logical line's characters in order.
 */
#include "Grelmark/Core/Screen/Buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace grelmark;

namespace {

// A buffer wired the way the terminal wires it: scrolling the full screen
// pushes a blank row, or recycles the oldest one once the ring is full.
struct TestBuffer {
    // The buffer follows these modes, so tests switch wraparound, margin mode, insert mode and the
    // pen by writing the fields directly.
    WriteModes modes;
    Buffer buffer;

    TestBuffer(int cols, int rows, std::optional<int> scrollback) : buffer(cols, rows, 8, scrollback) {
        buffer.followModes(modes);
        // When the ring is full the oldest row is recycled as the new bottom row and, with
        // scrollback, linesTop counts the row lost; otherwise a blank row is pushed and yBase
        // advances. Either way the view snaps to the bottom (yDisp = yBase).
        buffer.scroll = [this](bool isWrapped) {
            Buffer& b = buffer;
            if (b.lines().isFull()) {
                b.lines().recycle(CharData{}).isWrapped = isWrapped;
                if (b.hasScrollback()) b.linesTop++;
            } else {
                b.lines().push(b.getBlankLine(Attribute{}, isWrapped));
                b.setYBase(b.yBase() + 1);
            }
            b.setYDisp(b.yBase());
        };
        // Without this the ring is empty and the screen has no rows to write into.
        buffer.fillViewportRows();
    }

    // ASCII text; "\n" is a carriage return and line feed.
    void print(std::string_view text) {
        // The loop runs while start <= size, so a trailing "\n" leaves an empty final run that
        // inserts nothing before the break. At the bottom of the scroll region a newline scrolls;
        // elsewhere it moves down.
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = std::min(text.find('\n', start), text.size());
            auto run = text.substr(start, end - start);
            buffer.insertAsciiRun({reinterpret_cast<const uint8_t*>(run.data()), run.size()}, CharData{});
            if (end == text.size()) break;
            if (buffer.y() == buffer.scrollBottom()) {
                buffer.scroll(false);
            } else {
                buffer.setY(buffer.y() + 1);
            }
            buffer.setX(0);
            start = end + 1;
        }
    }

    // Indexes the ring, where 0 is the oldest row kept, not the screen.
    BufferLine& line(int ringRow) { return buffer.lines()[ringRow]; }
    std::string text(int ringRow) { return line(ringRow).translateToString(true, 0, -1, true); }

    // Every row of the ring, trimmed; a wrapped row is marked with a leading '+'.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < buffer.lines().count(); i++)
            out.push_back((line(i).isWrapped ? "+" : "") + text(i));
        return out;
    }

    // The cursor's screen row sits yBase rows into the ring.
    std::string cursorText() { return text(buffer.yBase() + buffer.y()); }
};

// Repeating "0123456789", so each character shows its position modulo 10 and a misplaced cut is
// easy to spot.
std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += char('0' + i % 10);
    return s;
}

CharData wide(char32_t code) {
    CharData c;
    c.code = int32_t(code);
    c.width = 2;
    return c;
}

CharData narrow(char code) {
    CharData c;
    c.code = code;
    return c;
}

using Rows = std::vector<std::string>;

} // namespace

TEST(Buffer, ConstructionAndBlankCells) {
    Buffer buffer(20, 5, 8, 100);
    EXPECT_EQ(buffer.lines().count(), 0);
    // The ring's capacity is the screen rows plus scrollback, 5 + 100; it holds no rows until
    // fillViewportRows.
    EXPECT_EQ(buffer.lines().maxLength(), 105);
    EXPECT_EQ(buffer.scrollBottom(), 4);
    EXPECT_EQ(buffer.marginRight(), 19);
    EXPECT_TRUE(buffer.hasScrollback());

    Attribute attribute;
    attribute.fg = AttrColor::ansi256(3);
    attribute.bg = AttrColor::ansi256(4);
    attribute.style = CharacterStyle::bold;
    attribute.underlineStyle = UnderlineStyle::curly;
    attribute.underlineColor = AttrColor::ansi256(5);
    buffer.fillViewportRows(attribute);
    ASSERT_EQ(buffer.lines().count(), 5);
    // Blank cells take the attribute's colours but no style: the filled corner cell keeps fg and
    // bg while its style is none.
    const CharData& filled = buffer.lines()[4][19];
    EXPECT_EQ(filled.code, 0);
    EXPECT_EQ(filled.fg, attribute.fg);
    EXPECT_EQ(filled.bg, attribute.bg);
    EXPECT_EQ(filled.style, CharacterStyle::none);
    buffer.fillViewportRows(); // only fills an empty ring
    EXPECT_EQ(buffer.lines().count(), 5);

    CharData pen;
    pen.setRendition(attribute);
    pen.extras = 9; // the pen's underline colour
    // An erase cell is a space with the pen's colours and extras and with styles and underline
    // cleared.
    CharData erase = Buffer::getNullCell(&pen);
    EXPECT_EQ(erase.code, ' ');
    EXPECT_EQ(erase.fg, attribute.fg);
    EXPECT_EQ(erase.extras, 9);
    EXPECT_EQ(erase.style, CharacterStyle::none);
    EXPECT_EQ(erase.underlineStyle, UnderlineStyle::none);
    EXPECT_EQ(Buffer::getNullCell().rendition(), Attribute::empty);

    auto blank = buffer.getBlankLine(attribute, true);
    EXPECT_EQ(blank->count(), 20);
    EXPECT_TRUE(blank->isWrapped);
    Attribute withoutColor = attribute;
    withoutColor.underlineColor.reset(); // a terminal's table holds it
    EXPECT_EQ((*blank)[0].rendition(), withoutColor);

    // Positions outside the ring or its width read as CharData::Null rather than failing, for the
    // absolute and buffer-relative reads alike.
    EXPECT_EQ(buffer.getChar({25, 0}), CharData::Null);
    EXPECT_EQ(buffer.getChar({0, 9}), CharData::Null);
    EXPECT_EQ(buffer.getCharAtBufferRelative({-1, 0}), CharData::Null);

    Buffer alternate(20, 5, 8, std::nullopt);
    EXPECT_FALSE(alternate.hasScrollback());
    // Without scrollback the ring holds only the 5 screen rows.
    EXPECT_EQ(alternate.lines().maxLength(), 5);
}

TEST(Buffer, SettersIgnoreNegativeValues) {
    Buffer buffer(10, 5, 8, 0);
    buffer.setX(3);
    buffer.setX(-1);
    buffer.setY(2);
    buffer.setY(-4);
    // Negative scroll region bounds leave the defaults, top 0 and bottom rows - 1 = 4.
    buffer.setScrollTop(-1);
    buffer.setScrollBottom(-1);
    EXPECT_EQ(buffer.x(), 3);
    EXPECT_EQ(buffer.y(), 2);
    EXPECT_EQ(buffer.scrollTop(), 0);
    EXPECT_EQ(buffer.scrollBottom(), 4);
    buffer.setYDisp(-1);
    buffer.setYDisp(3); // ignored while yDisp is negative
    EXPECT_EQ(buffer.yDisp(), -1);
}

// A broken invariant stops a debug build; a release build goes on without
// scrolling and without ending the process.
TEST(BufferDeathTest, ScrollMustBeInstalled) {
    // Four columns and one row, so the fifth byte needs a wrap on the last row and calls scroll,
    // which this bare buffer never installed.
    Buffer buffer(4, 1, 8, 0);
    buffer.fillViewportRows();
    const uint8_t text[] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_DEBUG_DEATH(buffer.insertAsciiRun(text, CharData{}), "Buffer::scroll is set by the terminal");
}

TEST(Buffer, AsciiRunWrapsAndScrolls) {
    TestBuffer t(10, 3, 10);
    // 25 digits on 10 columns fill two rows and five cells of a third; the continuation rows are
    // marked wrapped, x is 5 and lastWritten is the last cell written, (4, 2), with the row width.
    t.print(digits(25));
    EXPECT_EQ(t.rows(), (Rows{"0123456789", "+0123456789", "+01234"}));
    EXPECT_EQ(t.buffer.x(), 5);
    EXPECT_EQ(t.buffer.y(), 2);
    EXPECT_EQ(t.buffer.lastWritten.y, 2);
    EXPECT_EQ(t.buffer.lastWritten.x, 4);
    EXPECT_EQ(t.buffer.lastWritten.cols, 10);

    // The next five digits fill row 2 and the wrap scrolls; the ring is not full (capacity 13), so
    // a row is pushed and yBase and yDisp become 1.
    t.print(digits(10));
    EXPECT_EQ(t.buffer.yBase(), 1);
    EXPECT_EQ(t.buffer.yDisp(), 1);
    EXPECT_EQ(t.rows().back(), "+56789");

    CharData red;
    red.fg = AttrColor::ansi256(1);
    const uint8_t bytes[] = {'x', 'y', 'z'};
    t.buffer.setX(8);
    t.modes.wraparound = false;
    // At x = 8 without autowrap only columns 8 and 9 take bytes, so 2 of 3 are written and the
    // count is returned; x is left at 10, one past the last column.
    EXPECT_EQ(t.buffer.insertAsciiRun(bytes, red), 2);
    EXPECT_EQ(t.buffer.x(), 10);
    EXPECT_EQ(t.cursorText(), "56789   xy");
    EXPECT_TRUE(t.line(t.buffer.yBase() + 2)[9].sameRendition(red));
    EXPECT_EQ(t.buffer.insertAsciiRun(bytes, red), 0); // at the edge with autowrap off

    // With left/right margins the run wraps inside them.
    t.modes.wraparound = true;
    t.modes.marginMode = true;
    t.buffer.setMarginLeft(2);
    t.buffer.setMarginRight(5);
    t.buffer.setX(4);
    t.buffer.setY(0);
    t.print("abcd");
    // With margins 2 to 5, "ab" fills columns 4 and 5, then the run wraps to column 2 of the next
    // row, leaving x at 4 after "cd".
    EXPECT_EQ(t.text(t.buffer.yBase()).substr(4, 2), "ab");
    EXPECT_EQ(t.text(t.buffer.yBase() + 1).substr(0, 6), "01cd40");
    EXPECT_EQ(t.buffer.x(), 4);

    t.modes.insertMode = true;
    // In insert mode the fast path writes nothing and returns 0, leaving the caller to insert the
    // bytes some other way.
    EXPECT_EQ(t.buffer.insertAsciiRun(bytes, red), 0); // insert mode takes the general path
}

TEST(Buffer, InsertCharacterWrapsWideCharactersWhole) {
    struct Case {
        const char* name;
        bool wraparound;
        CharData cell;
        Rows expected;
        int x, y;
    };
    // After "abcde" on 6 columns x is 5. A wide character there does not fit: with autowrap it
    // moves whole to the next row (x 2, y 1); without, it is dropped and x stays 5. A narrow one
    // fills column 5 and x becomes 6.
    const Case cases[] = {
        {"wide wraps whole", true, wide(U'W'), {"abcde", "+W"}, 2, 1},
        {"wide dropped without autowrap", false, wide(U'W'), {"abcde", ""}, 5, 0},
        {"narrow fills the last column", true, narrow('f'), {"abcdef", ""}, 6, 0},
    };
    for (const auto& c : cases) {
        TestBuffer t(6, 2, 10);
        t.modes.wraparound = c.wraparound;
        t.print("abcde");
        t.buffer.insertCharacter(c.cell);
        EXPECT_EQ(t.rows(), c.expected) << c.name;
        EXPECT_EQ(t.buffer.x(), c.x) << c.name;
        EXPECT_EQ(t.buffer.y(), c.y) << c.name;
    }

    // Without autowrap a character past the edge overwrites the last column.
    TestBuffer t(6, 2, 10);
    t.modes.wraparound = false;
    t.print("abcdef");
    // With autowrap off, x is past the last column after "abcdef"; 'g' overwrites column 5, which
    // lastWritten records.
    t.buffer.insertCharacter(narrow('g'));
    EXPECT_EQ(t.rows(), (Rows{"abcdeg", ""}));
    EXPECT_EQ(t.buffer.lastWritten.x, 5);

    // The filler of a wide character has width 0 and the pen's rendition.
    TestBuffer u(6, 2, 10);
    u.modes.pen.fg = AttrColor::ansi256(2);
    u.buffer.insertCharacter(wide(0x4E00));
    // The second cell of a wide character is a filler: width 0, code 0, and the pen's colour, so
    // its background matches.
    EXPECT_EQ(u.line(0)[1].width, 0);
    EXPECT_EQ(u.line(0)[1].code, 0);
    EXPECT_EQ(u.line(0)[1].fg, AttrColor::ansi256(2));
    EXPECT_EQ(u.buffer.x(), 2);
}

TEST(Buffer, InsertModeShiftsAndDropsAWideCharacterCutAtTheEdge) {
    TestBuffer t(6, 1, 10);
    t.print("abcd");
    // After "abcd" the wide W takes columns 4 and 5 and ends the row.
    t.buffer.insertCharacter(wide(U'W')); // cells 4-5
    t.buffer.setX(0);
    t.modes.insertMode = true;
    // Inserting at column 0 shifts every cell right by one; W's first half would land in column 5
    // with no room for its filler.
    t.buffer.insertCharacter(narrow('x'));
    // W moved to the last column, where only its first half fits: it is erased.
    EXPECT_EQ(t.text(0), "xabcd");
    EXPECT_EQ(t.line(0)[5].width, 1);
    EXPECT_EQ(t.buffer.x(), 1);
}

TEST(BufferReflow, NarrowingAndWideningAWrappedLine) {
    TestBuffer t(80, 10, 100);
    const std::string text = digits(100);
    // 100 digits at 80 columns make row 0 and a wrapped row of 20; "prompt" follows on its own
    // logical line.
    t.print(text + "\nprompt");
    ASSERT_EQ(t.rows()[1], "+" + text.substr(80));

    // At 40 columns the digits need three rows, pushing "prompt" from row 2 to 3; all ten rows
    // still fit on screen, so yBase stays 0 and y follows the text to 3.
    t.buffer.resize(40, 10);
    Rows rows = t.rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], text.substr(0, 40));
    EXPECT_EQ(rows[1], "+" + text.substr(40, 40));
    EXPECT_EQ(rows[2], "+" + text.substr(80));
    EXPECT_EQ(rows[3], "prompt");
    EXPECT_EQ(t.buffer.y(), 3);
    EXPECT_EQ(t.buffer.yBase(), 0);
    EXPECT_EQ(t.cursorText(), "prompt");
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(t.line(i).count(), 40) << i;

    // Widening back joins the three rows into 80 + 20 again and every row gets 80 cells.
    t.buffer.resize(80, 10);
    rows = t.rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], text.substr(0, 80));
    EXPECT_EQ(rows[1], "+" + text.substr(80));
    EXPECT_EQ(rows[2], "prompt");
    EXPECT_EQ(t.buffer.y(), 2);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(t.line(i).count(), 80) << i;
}

TEST(BufferReflow, TheCursorGroupKeepsItsLayout) {
    TestBuffer t(80, 5, 100);
    const std::string text = digits(100);
    t.print(text); // the cursor stays in the wrapped line
    // The cursor's logical line is not reflowed: each of its rows is cut to 40 columns, so digits
    // 40 to 79 are lost and the cursor stays on row 1.
    t.buffer.resize(40, 5);
    EXPECT_EQ(t.rows(), (Rows{text.substr(0, 40), "+" + text.substr(80), "", "", ""}));
    EXPECT_EQ(t.buffer.y(), 1);

    // Widening to 90 brings nothing back and leaves the rows as they were.
    t.buffer.resize(90, 5);
    EXPECT_EQ(t.rows(), (Rows{text.substr(0, 40), "+" + text.substr(80), "", "", ""}));
}

TEST(BufferReflow, TheAlternateBufferNeverReflows) {
    TestBuffer t(80, 5, std::nullopt);
    const std::string text = digits(100);
    t.print(text + "\n");
    // Without scrollback rows are only truncated: the second row keeps its wrap mark and the lost
    // digits do not move down.
    t.buffer.resize(40, 5);
    EXPECT_EQ(t.rows(), (Rows{text.substr(0, 40), "+" + text.substr(80), "", "", ""}));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(t.line(i).count(), 40);
    t.buffer.resize(80, 5);
    EXPECT_EQ(t.rows(), (Rows{text.substr(0, 40), "+" + text.substr(80), "", "", ""}));
    // Cells added by widening are Null, not restored text.
    EXPECT_EQ(t.line(0)[60], CharData::Null);
}

TEST(BufferReflow, WideCharactersAreNeverSplit) {
    TestBuffer t(6, 4, 10);
    t.print("abc");
    t.buffer.insertCharacter(wide(U'W'));
    t.print("def\n");
    // W takes columns 3 and 4 and "d" column 5; "ef" wraps onto row 1.
    ASSERT_EQ(t.rows(), (Rows{"abcWd", "+ef", "", ""}));

    // A row stops one short rather than cut W in half.
    t.buffer.resize(4, 4);
    EXPECT_EQ(t.rows(), (Rows{"abc", "+Wde", "+f", ""}));
    EXPECT_EQ(t.line(0)[3], CharData::Null);

    // Widening skips the column left empty in front of W.
    t.buffer.resize(6, 4);
    EXPECT_EQ(t.rows(), (Rows{"abcWd", "+ef", "", ""}));

    // A wide character that lands in the last column moves to the next row.
    TestBuffer u(4, 3, 10);
    u.print("abcd");
    u.buffer.insertCharacter(wide(U'W'));
    u.print("ef\n");
    // "abcd" fills row 0 at 4 columns, so W starts row 1 and "ef" follows it.
    ASSERT_EQ(u.rows(), (Rows{"abcd", "+Wef", ""}));
    u.buffer.resize(5, 3);
    // At 5 columns W would start in column 4 with no room for its filler, so it stays on the next
    // row and column 4 is Null.
    EXPECT_EQ(u.rows(), (Rows{"abcd", "+Wef", ""}));
    EXPECT_EQ(u.line(0)[4], CharData::Null);
    // At 8 columns W fits after "abcd", so the two rows join into one.
    u.buffer.resize(8, 3);
    EXPECT_EQ(u.rows(), (Rows{"abcdWef", "", ""}));
}

TEST(BufferReflow, ScrollbackAndCapacity) {
    // With scrollback the screen scrolls with the text: the cursor keeps its row.
    TestBuffer t(20, 3, 10);
    const std::string text = digits(30);
    // "L0", 30 digits over two rows, and L2 to L4 make six rows on a 3-row screen, so yBase is 3.
    t.print("L0\n" + text + "\nL2\nL3\nL4");
    ASSERT_EQ(t.buffer.yBase(), 3);
    // At 10 columns the digits need a third row; with room in the ring the screen moves down one
    // row (yBase 4) and the cursor keeps row 2 on "L4".
    t.buffer.resize(10, 3);
    EXPECT_EQ(t.rows(), (Rows{"L0", text.substr(0, 10), "+" + text.substr(10, 10), "+" + text.substr(20),
                              "L2", "L3", "L4"}));
    EXPECT_EQ(t.buffer.yBase(), 4);
    EXPECT_EQ(t.buffer.yDisp(), 4);
    EXPECT_EQ(t.buffer.y(), 2);
    EXPECT_EQ(t.cursorText(), "L4");

    // At capacity the oldest rows fall off the top instead.
    TestBuffer u(10, 3, 0);
    // With no scrollback the ring holds 3 rows: two digit rows and "X".
    u.print(digits(15) + "\nX");
    // At 5 columns the 15 digits need three rows, four in all, so the oldest, "01234", is
    // discarded and linesTop counts it.
    u.buffer.resize(5, 3);
    EXPECT_EQ(u.rows(), (Rows{"+56789", "+01234", "X"}));
    EXPECT_EQ(u.buffer.yBase(), 0);
    EXPECT_EQ(u.buffer.y(), 2);
    EXPECT_EQ(u.buffer.linesTop, 1);
}

TEST(BufferReflow, TextBelowTheCursorDoesNotMoveIt) {
    // Widening joins a wrapped line below the cursor: the cursor stays on its row.
    TestBuffer t(10, 6, 100);
    // The 15 digits wrap onto a continuation row below the cursor, which is moved to row 0 before
    // the resize.
    t.print("top\n\n" + digits(15));
    t.buffer.setY(0);
    t.buffer.setX(3);
    t.buffer.resize(20, 6);
    EXPECT_EQ(t.rows(), (Rows{"top", "", digits(15), "", "", ""}));
    EXPECT_EQ(t.buffer.y(), 0);
    EXPECT_EQ(t.cursorText(), "top");

    // Narrowing splits it again below the cursor, which still does not move.
    t.buffer.resize(5, 6);
    EXPECT_EQ(t.rows(), (Rows{"top", "", "01234", "+56789", "+01234", ""}));
    EXPECT_EQ(t.buffer.yBase(), 0);
    EXPECT_EQ(t.cursorText(), "top");
}

TEST(BufferResize, HeightChanges) {
    // Cursor on the last row: the top rows go into the scrollback.
    TestBuffer t(10, 5, 10);
    t.print("L0\nL1\nL2\nL3\nL4");
    // Five rows shrink to three while the cursor is on the last: two rows move into scrollback
    // (yBase 2), the cursor stays on "L4" at the new bottom and scrollBottom becomes 2.
    t.buffer.resize(10, 3);
    EXPECT_EQ(t.buffer.yBase(), 2);
    EXPECT_EQ(t.buffer.yDisp(), 2);
    EXPECT_EQ(t.buffer.y(), 2);
    EXPECT_EQ(t.cursorText(), "L4");
    EXPECT_EQ(t.buffer.scrollBottom(), 2);

    // Growing pulls them back.
    t.buffer.resize(10, 5);
    EXPECT_EQ(t.buffer.yBase(), 0);
    EXPECT_EQ(t.buffer.y(), 4);
    EXPECT_EQ(t.rows(), (Rows{"L0", "L1", "L2", "L3", "L4"}));

    // Cursor near the top: empty rows drop off the bottom.
    TestBuffer u(10, 5, 10);
    u.print("L0\nL1");
    // Only two rows are written, so the empty bottom rows are dropped instead of scrolling and
    // yBase stays 0.
    u.buffer.resize(10, 3);
    EXPECT_EQ(u.buffer.yBase(), 0);
    EXPECT_EQ(u.rows(), (Rows{"L0", "L1", ""}));
    EXPECT_EQ(u.cursorText(), "L1");

    // Growing without scrollback to pull from adds blank rows.
    u.buffer.resize(12, 6);
    EXPECT_EQ(u.rows(), (Rows{"L0", "L1", "", "", "", ""}));
    EXPECT_EQ(u.line(5).count(), 12);
}

TEST(BufferResize, ClampsTheCursorMarginsAndTabStops) {
    TestBuffer t(20, 5, 10);
    t.buffer.setX(15);
    t.buffer.savedX = 18;
    t.buffer.setMarginLeft(12);
    t.buffer.setMarginRight(16);
    t.buffer.setScrollTop(1);
    // Shrinking to 10 columns clamps x 15 and savedX 18 to the last column 9, clamps both margins
    // to 9, and leaves scrollTop at 0 after the resize.
    t.buffer.resize(10, 5);
    EXPECT_EQ(t.buffer.x(), 9);
    EXPECT_EQ(t.buffer.savedX, 9);
    EXPECT_EQ(t.buffer.marginLeft(), 9);
    EXPECT_EQ(t.buffer.marginRight(), 9);
    EXPECT_EQ(t.buffer.scrollTop(), 0);
    // The tab stop table always has one entry per column.
    EXPECT_EQ(t.buffer.tabStops.size(), 10u);
    t.buffer.resize(30, 5);
    EXPECT_EQ(t.buffer.tabStops.size(), 30u);
    EXPECT_FALSE(t.buffer.tabStops[24]); // new columns get no stops until set up
    EXPECT_EQ(t.buffer.cols(), 30);
}

TEST(BufferResize, ChangeHistorySizeKeepsTheCursorOnItsText) {
    TestBuffer t(10, 3, 10);
    // Eight lines on three rows leave five in scrollback, so yBase is 5.
    t.print("L0\nL1\nL2\nL3\nL4\nL5\nL6\nL7");
    ASSERT_EQ(t.buffer.yBase(), 5);
    t.buffer.savedY = 1;
    // A history of 2 makes capacity 5: the three oldest rows are discarded (linesTop 3, ring now
    // starts at "L3") and yBase drops to 2 while the cursor stays on "L7".
    t.buffer.changeHistorySize(2);
    EXPECT_EQ(t.buffer.lines().count(), 5);
    EXPECT_EQ(t.buffer.lines().maxLength(), 5);
    EXPECT_EQ(t.buffer.yBase(), 2);
    EXPECT_EQ(t.buffer.yDisp(), 2);
    EXPECT_EQ(t.buffer.linesTop, 3);
    EXPECT_EQ(t.cursorText(), "L7");
    EXPECT_EQ(t.text(0), "L3");

    // Raising the capacity to 103 keeps the five rows already held.
    t.buffer.changeHistorySize(100);
    EXPECT_EQ(t.buffer.lines().maxLength(), 103);
    EXPECT_EQ(t.buffer.lines().count(), 5);
    EXPECT_EQ(t.cursorText(), "L7");

    // With no history only the three screen rows are kept, yBase is 0 and the cursor is still on
    // "L7".
    t.buffer.changeHistorySize(std::nullopt);
    EXPECT_FALSE(t.buffer.hasScrollback());
    EXPECT_EQ(t.buffer.lines().count(), 3);
    EXPECT_EQ(t.buffer.yBase(), 0);
    EXPECT_EQ(t.cursorText(), "L7");
}

TEST(Buffer, TabStops) {
    Buffer buffer(20, 2, 8, 0);
    struct Case {
        bool marginMode;
        int from;
        int expected;
    };
    buffer.setMarginLeft(2);
    buffer.setMarginRight(12);
    // Stops start at 0, 8 and 16. With no stop ahead the result is the last column, 19. In margin
    // mode from 9 the next stop lies past the right margin 12, so the margin is returned; from 13,
    // right of the margin, the tab reaches 16.
    const Case next[] = {
        {false, 0, 8},   {false, 8, 16}, {false, 16, 19},
        {false, 19, 19}, {true, 0, 8},   {true, 9, 12}, // no stop before the margin: the margin
        {true, 13, 16},                                 // right of the margin a tab still moves right
    };
    for (const auto& c : next) {
        EXPECT_EQ(buffer.nextTabStop(c.marginMode, c.from), c.expected)
            << c.from << " margin " << c.marginMode;
    }
    buffer.setX(10);
    EXPECT_EQ(buffer.nextTabStop(false), 16);
    EXPECT_EQ(buffer.previousTabStop(), 8);
    EXPECT_EQ(buffer.previousTabStop(8), 0);
    EXPECT_EQ(buffer.previousTabStop(3), 0);
    // A start past the line, 40, finds the last stop, 16.
    EXPECT_EQ(buffer.previousTabStop(40), 16);

    // Clearing 8 and setting 5 changes the first stops; setting column 99 on 20 columns is
    // ignored.
    buffer.tabClear(8);
    buffer.tabSet(5);
    buffer.tabSet(99); // ignored
    EXPECT_EQ(buffer.nextTabStop(false, 0), 5);
    EXPECT_EQ(buffer.nextTabStop(false, 5), 16);

    // From an index, stops continue every width from the last stop at or before it.
    buffer.setupTabStops(7, 4);
    EXPECT_TRUE(buffer.tabStops[5] && buffer.tabStops[9] && buffer.tabStops[13] && buffer.tabStops[17]);
    EXPECT_FALSE(buffer.tabStops[8]);
    // Without arguments the default stops 0, 8 and 16 are restored and 5 is gone.
    buffer.setupTabStops();
    std::vector<int> stops;
    for (int i = 0; i < 20; i++) {
        if (buffer.tabStops[size_t(i)]) stops.push_back(i);
    }
    EXPECT_EQ(stops, (std::vector<int>{0, 8, 16}));
}

TEST(Buffer, ImagesAreCountedAsRowsComeAndGo) {
    TestBuffer t(10, 2, 1); // the ring holds three rows
    t.buffer.attachImage(ImageCell{}, 0);
    t.buffer.attachImage(ImageCell{}, 0);
    t.buffer.attachImage(ImageCell{}, 1);
    // Row 9 does not exist, so that image is not attached; two images on one row count that row
    // once.
    t.buffer.attachImage(ImageCell{}, 9); // no such row
    EXPECT_EQ(t.buffer.linesWithImagesCount(), 2);
    t.buffer.clearImagesFromLine(1);
    EXPECT_EQ(t.buffer.linesWithImagesCount(), 1);
    EXPECT_TRUE(t.buffer.hasAnyImages());

    // From row 0 the first newline moves down, the second scrolls and pushes the third row, and
    // the third finds the ring full and recycles row 0 with its image, so the count falls to 0.
    t.print("\n\n\n"); // row 0 is recycled
    EXPECT_EQ(t.buffer.linesTop, 1);
    EXPECT_FALSE(t.buffer.hasAnyImages());

    // Attaching through the line skips the buffer's count, which recalculate rebuilds from the
    // rows.
    t.line(2).attach(ImageCell{}); // behind the buffer's back
    t.buffer.recalculateLinesWithImagesCount();
    EXPECT_EQ(t.buffer.linesWithImagesCount(), 1);
}

TEST(Buffer, ClearAndSoftReset) {
    TestBuffer t(10, 3, 10);
    t.print("a\nb\nc\nd\ne");
    t.buffer.setScrollTop(1);
    t.buffer.setMarginLeft(2);
    t.buffer.savedX = 4;
    t.buffer.savedY = 2;
    t.buffer.savedWraparound = true;
    t.buffer.savedAttr.style = CharacterStyle::bold;
    // A soft reset restores the saved cursor, saved wraparound and saved rendition and the left
    // margin, but not the scroll region.
    t.buffer.softReset();
    EXPECT_EQ(t.buffer.savedX, 0);
    EXPECT_EQ(t.buffer.savedY, 0);
    EXPECT_FALSE(t.buffer.savedWraparound);
    EXPECT_EQ(t.buffer.savedAttr, Attribute{});
    EXPECT_EQ(t.buffer.marginLeft(), 0);
    EXPECT_EQ(t.buffer.scrollTop(), 1); // the region is the terminal's business

    // Clearing empties the ring, keeps its capacity of 13 and resets the cursor, the scroll region
    // and linesTop.
    t.buffer.clear();
    EXPECT_EQ(t.buffer.lines().count(), 0);
    EXPECT_EQ(t.buffer.lines().maxLength(), 13);
    EXPECT_EQ(t.buffer.yBase(), 0);
    EXPECT_EQ(t.buffer.y(), 0);
    EXPECT_EQ(t.buffer.scrollTop(), 0);
    EXPECT_EQ(t.buffer.linesTop, 0);
    // The emptied ring must be refilled before printing again.
    t.buffer.fillViewportRows();
    t.print("again");
    EXPECT_EQ(t.rows(), (Rows{"again", "", ""}));
}

// Random printing, cursor moves and resizes, checked after every step against
// the invariants the terminal relies on.
TEST(BufferResize, RandomResizesKeepTheInvariants) {
    std::mt19937 random(1234);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 40; round++) {
        std::optional<int> scrollback;
        // One round in four runs without scrollback, so the alternate layout is covered too.
        if (round % 4 != 0) scrollback = pick(0, 30);
        TestBuffer t(pick(2, 30), pick(1, 12), scrollback);
        for (int step = 0; step < 60; step++) {
            Buffer& b = t.buffer;
            switch (pick(0, 5)) {
            case 0: t.print(std::string(size_t(pick(0, 70)), char('a' + step % 26))); break;
            case 1: t.print("\n"); break;
            case 2: b.insertCharacter(wide(U'W')); break;
            case 3:
                b.setY(pick(0, b.rows() - 1));
                b.setX(pick(0, b.cols() - 1));
                break;
            // Resizes to 1 column and to 1 row are included, the smallest the buffer must handle.
            default: b.resize(pick(1, 40), pick(1, 14)); break;
            }
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            const auto& lines = b.lines();
            ASSERT_LE(lines.count(), lines.maxLength());
            // The ring must always hold at least yBase + rows rows, so each screen row is backed
            // by a line.
            ASSERT_GE(lines.count(), b.yBase() + b.rows());
            ASSERT_GE(b.yBase(), 0);
            ASSERT_GE(b.yDisp(), 0);
            ASSERT_LE(b.yDisp(), b.yBase());
            ASSERT_GE(b.y(), 0);
            ASSERT_LT(b.y(), b.rows());
            // x may equal cols, one past the last column after writing there, but never more.
            ASSERT_LE(b.x(), b.cols());
            ASSERT_LE(b.scrollBottom(), b.rows() - 1);
            ASSERT_LE(b.marginRight(), b.cols() - 1);
            ASSERT_EQ(int(b.tabStops.size()), b.cols());
            // A row may be wider than the screen after a shrink, never narrower.
            for (int i = 0; i < lines.count(); i++)
                ASSERT_GE(t.line(i).count(), b.cols()) << "row " << i;
        }
    }
}

TEST(BufferReflow, AFullScrollbackKeepsItsNewestRows) {
    // Seven 20-column lines in a full ring of 8 rows become fourteen rows at
    // 10 columns: the seven oldest fall off (and are never made).
    TestBuffer t(20, 3, 5);
    for (int i = 0; i < 10; i++)
        t.print(std::string(20, char('a' + i)) + "\n");
    t.print("X");
    // Ten 20-column lines and "X" need 11 rows in a ring of 8, so three were recycled.
    ASSERT_EQ(t.buffer.linesTop, 3);
    t.buffer.resize(10, 3);
    const std::string g(10, 'g'), h(10, 'h'), i(10, 'i'), j(10, 'j');
    // Of the newest lines only g's tail row fits; the older ones are discarded, so linesTop grows
    // from 3 to 10 and the cursor stays on "X" at screen row 2.
    EXPECT_EQ(t.rows(), (Rows{"+" + g, h, "+" + h, i, "+" + i, j, "+" + j, "X"}));
    EXPECT_EQ(t.buffer.linesTop, 10);
    EXPECT_EQ(t.buffer.yBase(), 5);
    EXPECT_EQ(t.buffer.y(), 2);
    EXPECT_EQ(t.cursorText(), "X");
    for (int row = 0; row < t.buffer.lines().count(); row++)
        EXPECT_EQ(t.line(row).count(), 10);

    // And back: the pairs join again; the head of g's line stays lost.
    t.buffer.resize(20, 3);
    const std::string h2(20, 'h'), i2(20, 'i'), j2(20, 'j');
    EXPECT_EQ(t.rows(), (Rows{"+" + g, h2, i2, j2, "X"}));
    EXPECT_EQ(t.cursorText(), "X");
    for (int row = 0; row < t.buffer.lines().count(); row++)
        EXPECT_EQ(t.line(row).count(), 20);
}

// Reflow moves cells without losing, duplicating or reordering any: each
// logical line (a row and its continuation rows) keeps its characters.
TEST(BufferReflow, RandomWidthsKeepEveryLogicalLine) {
    // Groups rows into logical lines by the wrap flag and keeps only non-zero codes, so blank
    // cells and wide-character fillers do not count; trailing empty groups are dropped.
    auto logicalLines = [](TestBuffer& t) {
        std::vector<std::vector<int32_t>> out;
        for (int i = 0; i < t.buffer.lines().count(); i++) {
            if (!t.line(i).isWrapped || out.empty()) out.emplace_back();
            for (const CharData& c : t.line(i).getData()) {
                if (c.code != 0) out.back().push_back(c.code);
            }
        }
        while (!out.empty() && out.back().empty())
            out.pop_back();
        return out;
    };
    std::mt19937 random(99);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 30; round++) {
        TestBuffer t(pick(4, 30), pick(3, 10), 1000);
        for (int line = 0; line < 20; line++) {
            for (int n = pick(0, 60); n > 0; n--) {
                if (pick(0, 4) == 0) {
                    t.buffer.insertCharacter(wide(char32_t(0x4E00 + n)));
                } else {
                    t.buffer.insertCharacter(narrow(char('a' + n % 26)));
                }
            }
            // The final newline leaves the cursor on an empty row, which the checks below expect
            // after every resize.
            t.print("\n");
        }
        const auto before = logicalLines(t);
        for (int step = 0; step < 8; step++) {
            // Only the width changes, so the line count and the text must survive any sequence of
            // widths from 2 to 40.
            t.buffer.resize(pick(2, 40), t.buffer.rows());
            ASSERT_EQ(logicalLines(t), before)
                << "round " << round << " step " << step << " width " << t.buffer.cols();
            ASSERT_EQ(t.cursorText(), "");
            for (int i = 0; i < t.buffer.lines().count(); i++) {
                const BufferLine& row = t.line(i);
                for (int col = 0; col < t.buffer.cols(); col++) {
                    // A wide cell may never be in the last column and must be followed by its
                    // width-0 filler.
                    if (row[col].width != 2) continue;
                    ASSERT_LT(col + 1, t.buffer.cols()) << "a wide character cut at the edge of row " << i;
                    ASSERT_EQ(row[col + 1].width, 0) << "row " << i << " col " << col;
                }
            }
        }
    }
}
