/*
 * Feeds text into a test terminal, resizes it and checks the rows, wrap flags and cursor
 * afterwards. On the normal screen a wrapped line is rewrapped to the new width and joined again
 * when the width comes back. On the alternate screen each row just keeps what fits.
 */
#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <gtest/gtest.h>

using grelmark::testing::TestTerminal;

TEST(TerminalResize, WrappedLineReflowsNarrowerAndBack) {
    TestTerminal t(80, 10, 100);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += char('0' + i % 10);
    // The 100 digits fill row 0 with 80 characters and put the other 20 on row 1. "\r\n$ " then
    // leaves the prompt on row 2 with the cursor at column 2.
    t.feed(text + "\r\n$ ");
    ASSERT_EQ(t.row(0), text.substr(0, 80));
    ASSERT_EQ(t.row(1), text.substr(80));

    // At 40 columns the same line needs three rows (40 + 40 + 20), so the prompt moves down to row
    // 3. Rows 1 and 2 are marked as continuations.
    t.terminal.resize(40, 10);
    EXPECT_EQ(t.row(0), text.substr(0, 40));
    EXPECT_EQ(t.row(1), text.substr(40, 40));
    EXPECT_EQ(t.row(2), text.substr(80));
    EXPECT_FALSE(t.terminal.getLine(0)->isWrapped);
    EXPECT_TRUE(t.terminal.getLine(1)->isWrapped);
    EXPECT_TRUE(t.terminal.getLine(2)->isWrapped);
    EXPECT_EQ(t.row(3), "$");
    EXPECT_EQ(t.y(), 3);

    // Widening again rejoins the pieces into one 80-column row and a 20-character tail, and the
    // cursor goes back to row 2, column 2.
    t.terminal.resize(80, 10);
    EXPECT_EQ(t.row(0), text.substr(0, 80));
    EXPECT_EQ(t.row(1), text.substr(80));
    EXPECT_EQ(t.row(2), "$");
    EXPECT_EQ(t.y(), 2);
    EXPECT_EQ(t.x(), 2);
}

TEST(TerminalResize, AlternateScreenIsCutNotReflowed) {
    TestTerminal t(20, 5, 100);
    t.feed("\x1b[?1049h");
    t.feed("abcdefghijklmnopqrstuvwxy"); // wraps once on the alternate screen
    // Row 0 is cut to its first 10 cells. The wrapped tail "uvwxy" stays on row 1 instead of
    // moving up next to them.
    t.terminal.resize(10, 5);
    EXPECT_EQ(t.row(0), "abcdefghij");
    EXPECT_EQ(t.row(1), "uvwxy");
    t.feed("\x1b[?1049l");
    EXPECT_FALSE(t.terminal.isCurrentBufferAlternate());
}
