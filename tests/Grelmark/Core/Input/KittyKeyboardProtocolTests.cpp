// The keyboard flag stack programs drive with CSI > u, CSI < u, CSI = u and
// CSI ? u, one per screen.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <gtest/gtest.h>

using namespace grelmark;
using grelmark::testing::TestTerminal;

namespace {

// Clears earlier replies, sends the query and takes the reply out, so the reply buffer is empty
// for the next call.
std::string query(TestTerminal& t) {
    t.delegate.replies.clear();
    t.feed("\x1b[?u");
    return std::exchange(t.delegate.replies, {});
}

} // namespace

TEST(KittyKeyboardProtocol, SetModesAndQuery) {
    TestTerminal t;
    EXPECT_EQ(query(t), "\x1b[?0u");
    struct Step {
        const char* sequence;
        int flags;
    };
    // CSI = flags ; mode u sets the flags with mode 1 or no mode, adds bits with 2 and removes
    // them with 3: 5, then 5 | 2 = 7, then 7 without 1 gives 6. Mode 9 leaves the flags unchanged.
    const Step steps[] = {
        {"\x1b[=5;1u", 5}, {"\x1b[=2;2u", 7}, {"\x1b[=1;3u", 6},   {"\x1b[=31;9u", 6},
        {"\x1b[=9u", 9},   {"\x1b[=40u", 8},  {"\x1b[=31;2u", 31}, {"\x1b[=u", 0},
    };
    for (const Step& s : steps) {
        t.feed(s.sequence);
        EXPECT_EQ(t.terminal.keyboardEnhancementFlags().rawValue, s.flags) << s.sequence + 1;
    }
    t.feed("\x1b[=5;1u");
    EXPECT_EQ(query(t), "\x1b[?5u");
    // After this sequence the reply starts with the single byte 0x9b instead of ESC [.
    t.feed("\x1b G");
    EXPECT_EQ(query(t), "\x9b?5u");
}

TEST(KittyKeyboardProtocol, PushKeepsSixteenEntriesAndPopRestores) {
    TestTerminal t;
    for (int i = 1; i <= 17; ++i)
        t.feed("\x1b[>" + std::to_string(i) + "u");
    // Each push saves the current flags before setting new ones, so seventeen pushes would save
    // seventeen entries; the stack keeps sixteen.
    EXPECT_EQ(t.terminal.keyboardModeNormal.stack.size(), 16u);
    EXPECT_EQ(query(t), "\x1b[?17u");
    t.feed("\x1b[<u");
    EXPECT_EQ(query(t), "\x1b[?16u");
    // The entry pushed first (flags 0) was dropped: popping everything
    // leaves the flags of the second push.
    t.feed("\x1b[<15u");
    EXPECT_EQ(query(t), "\x1b[?1u");
    EXPECT_TRUE(t.terminal.keyboardModeNormal.stack.empty());
    t.feed("\x1b[<u");
    EXPECT_EQ(query(t), "\x1b[?0u");
}

TEST(KittyKeyboardProtocol, PopMoreThanTheStackHoldsEmptiesIt) {
    TestTerminal t;
    // Popping five with only three entries empties the stack and leaves flags 0.
    t.feed("\x1b[>1u\x1b[>3u\x1b[>7u\x1b[<5u");
    EXPECT_EQ(query(t), "\x1b[?0u");
    EXPECT_TRUE(t.terminal.keyboardModeNormal.stack.empty());
    t.feed("\x1b[>1u\x1b[>3u\x1b[<0u"); // 0 pops one
    EXPECT_EQ(query(t), "\x1b[?1u");
}

TEST(KittyKeyboardProtocol, EachScreenHasItsOwnFlagsAndResetClearsBoth) {
    TestTerminal t;
    // 1049h switches to the alternate screen, whose flags start at 0 while the normal screen keeps
    // the 1 it pushed. Each screen returns to its own flags when switched back.
    t.feed("\x1b[>1u\x1b[?1049h");
    EXPECT_EQ(query(t), "\x1b[?0u");
    t.feed("\x1b[>27u");
    EXPECT_EQ(t.terminal.keyboardEnhancementFlags().rawValue, 27);
    t.feed("\x1b[?1049l");
    EXPECT_EQ(query(t), "\x1b[?1u");
    t.feed("\x1b[?1049h");
    EXPECT_EQ(query(t), "\x1b[?27u");
    // ESC c clears the stacks and flags of both screens.
    t.feed("\x1b"
           "c");
    EXPECT_EQ(query(t), "\x1b[?0u");
    EXPECT_TRUE(t.terminal.keyboardModeNormal.stack.empty());
    EXPECT_TRUE(t.terminal.keyboardModeAlt.stack.empty());
    EXPECT_EQ(t.terminal.keyboardModeAlt.flags.rawValue, 0);
}

TEST(KittyKeyboardProtocol, PlainCsiURestoresTheCursor) {
    TestTerminal t;
    // Moves to row 5, column 7, saves the cursor and goes home, then sends the query, push and $u
    // forms. None of them restores the cursor, while plain CSI u returns it to the 0-based 6, 4.
    t.feed("\x1b[5;7H\x1b[s\x1b[1;1H\x1b[?u\x1b[>1u\x1b[$u");
    EXPECT_EQ(std::pair(t.x(), t.y()), std::pair(0, 0)) << "the protocol's forms do not restore";
    t.feed("\x1b[u");
    EXPECT_EQ(std::pair(t.x(), t.y()), std::pair(6, 4));
}
