/*
 * Checks the text dump that TerminalStateText::describe builds from a terminal and the replies its
 * delegate recorded. The dump has a version header, the size, the cursor, one line per row and,
 * under a row, one line per run of cells sharing a rendition or link. A new terminal shows nothing
 * beyond these. Each StateLines case checks that one input adds the line naming what it changed.
 * withoutComments strips comment lines from such text.
 */
#include "Grelmark/Core/Terminal/TerminalStateText.h"
#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace grelmark::testing {
namespace {

// Builds a fresh terminal (12x3 by default, 100 lines of scrollback) and feeds it the input. It
// returns the dump with whatever the terminal sent back through the delegate.
std::string stateAfter(std::string_view input, int cols = 12, int rows = 3) {
    TestTerminal t(cols, rows, 100);
    t.feed(input);
    return TerminalStateText::describe(t.terminal, t.delegate.replies);
}

TEST(TerminalStateText, NewTerminalIsHeaderSizeCursorAndEmptyRows) {
    EXPECT_EQ(stateAfter(""), "grelmark-state 2\n"
                              "size 12x3\n"
                              "cursor 0,0 visible blinkBlock\n"
                              "row 0:\n"
                              "row 1:\n"
                              "row 2:\n");
}

TEST(TerminalStateText, RowsCarryTextFlagsAndRenditionRuns) {
    // "0123456789abcd" fills row 2 with 12 characters and wraps "cd" onto row 3. The cursor ends
    // at row 3, column 2, printed row first as "3,2". Runs give inclusive cell ranges. The space
    // at column 2 gets no run because the rendition was reset before it.
    EXPECT_EQ(stateAfter("\x1b[1;38;2;16;32;48;4:3;58;5;9ma\x1b[22;7;9mb\x1b[m c\r\n"
                         "\x1b]8;;http://x\x1b\\ln\x1b]8;;\x1b\\\x1b[2;5;8;3m\x1b[4:2mz\x1b[m\r\n"
                         "0123456789abcd",
                         12, 4),
              "grelmark-state 2\n"
              "size 12x4\n"
              "cursor 3,2 visible blinkBlock\n"
              "row 0: ab c\n"
              "  0-0 fg=#102030 bold underline=curly ul=9\n"
              "  1-1 fg=#102030 underline=curly ul=9 inverse strike\n"
              "row 1: lnz\n"
              "  0-1 link=\";http://x\"\n"
              "  2-2 dim italic underline=double blink invisible\n"
              "row 2: 0123456789ab\n"
              "row 3 wrapped: cd\n");
}

// Each input leaves one line that says what it changed.
TEST(TerminalStateText, StateLines) {
    // Each expected line is searched for as a substring of the whole dump, so its position and any
    // other lines do not matter. The replies case matches only the start of the quoted reply
    // string.
    const struct {
        const char* input;
        const char* line;
    } cases[] = {
        {"\x1b[?25l\x1b[6 q", "cursor 0,0 hidden steadyBar\n"},
        {"abcdefghijkl", "cursor 0,11 visible blinkBlock pending-wrap\n"},
        {"\x1b[?1049h", "screen alternate\n"},
        {"\x1b[2;3r", "margins 1-2 0-11\n"},
        {"\x1b[?1h\x1b[?2004h\x1b[?7l\x1b[4h", "modes ?1 -?7 ?2004 4\n"},
        {"\x1b[3;48;5;200m", "pen bg=200 italic\n"},
        {"\x1b]2;a \"b\"\x07\x1b]1;i\x07", "title \"a \\x22b\\x22\"\nicon \"i\"\n"},
        {"\x1b[c\x1b[5n", "replies \"\\x1B[?"},
        {"\x1b#6x", "row 0 double-width: x\n"},
        {"\xe4\xb8\x80z\x01", "row 0: \xe4\xb8\x80z\n"},
    };
    // On failure the input and the full dump are printed, so the whole state can be checked by
    // eye.
    for (const auto& c : cases)
        EXPECT_NE(stateAfter(c.input).find(c.line), std::string::npos) << c.input << "\n"
                                                                       << stateAfter(c.input);
}

TEST(TerminalStateText, CommentsAreLeftOut) {
    // A line beginning with '#' is removed whole, including a bare "#". A '#' inside a row's text
    // stays.
    EXPECT_EQ(TerminalStateText::withoutComments("# why\nsize 1x1\n#\nrow 0: #x\n"), "size 1x1\nrow 0: #x\n");
}

} // namespace
} // namespace grelmark::testing
