// The rendition and writing modes have one owner, the terminal; both screens
// read them from it, so a change made on one screen holds on the other.

#include "tests/Grelmark/Core/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace grelmark::testing {
namespace {

TEST(WriteModes, BothScreensFollowTheTerminal) {
    ControlTerminal t(10, 3);
    Terminal& term = t.terminal;
    const WriteModes& owner = term;
    EXPECT_EQ(&term.getNormalBuffer().modes(), &owner);
    EXPECT_EQ(&term.getAltBuffer().modes(), &owner);

    // Insert mode set on the normal screen inserts on the alternate one.
    t.feed("\x1b[4h\x1b[?47h\x1b[1;1Hab\rX");
    EXPECT_EQ(t.row(0), "Xab");
    // Autowrap turned off on the alternate screen holds back on the normal one.
    t.feed("\x1b[4l\x1b[?7l\x1b[?47l\x1b[1;1H0123456789xyz");
    EXPECT_EQ(t.row(0), "012345678z");
    EXPECT_EQ(t.row(1), "");
    // A rendition set on one screen colours text on the other.
    t.feed("\x1b[?7h\x1b[32m\x1b[?47h\x1b[3;1Hg");
    EXPECT_EQ(t.cell(0, 2).attribute.fg, AttrColor::ansi256(2));
}

TEST(WriteModes, RestoringTheCursorRestoresTheModesForBothScreens) {
    ControlTerminal t(10, 3);
    t.feed("\x1b[?69h\x1b[?7l\x1b[31m\x1b"
           "7\x1b[?69l\x1b[?7h\x1b[m\x1b"
           "8");
    const Buffer& alt = t.terminal.getAltBuffer();
    EXPECT_TRUE(alt.modes().marginMode);
    EXPECT_TRUE(alt.modes().wraparound) << "autowrap is not part of the saved cursor";
    EXPECT_EQ(alt.modes().curAttr.fg, AttrColor::ansi256(1));
}

TEST(WriteModes, ABufferOnItsOwnUsesTheDefaults) {
    Buffer buffer(4, 2, 8, 0);
    EXPECT_TRUE(buffer.modes().wraparound);
    EXPECT_FALSE(buffer.modes().insertMode || buffer.modes().marginMode);
    EXPECT_EQ(buffer.modes().curAttr, Attribute{});
}

} // namespace
} // namespace grelmark::testing
