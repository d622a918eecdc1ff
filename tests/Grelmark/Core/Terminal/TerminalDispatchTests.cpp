// Sequences are dispatched on their whole identity: sequences that share a
// final byte with a known one but differ in prefix or intermediates must do
// nothing at all.

#include "tests/Grelmark/Core/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace grelmark::testing {
namespace {

// Everything a stray sequence could disturb, as one comparable text.
std::string snapshot(ControlTerminal& t) {
    // Collects the rows, cursor, region, margins, saved cursor, pen, tab stops, a row of mode
    // flags, the mouse and keyboard settings and the conformance level into one string. A single
    // comparison then covers them all, and a mismatch prints what changed.
    Terminal& term = t.terminal;
    std::string out;
    for (int r = 0; r < term.rows; ++r)
        out += t.row(r) + "\n";
    Buffer& buf = t.buffer();
    out += "cursor " + std::to_string(t.x()) + "," + std::to_string(t.y());
    out += " region " + std::to_string(buf.scrollTop()) + "-" + std::to_string(buf.scrollBottom());
    out += " margins " + std::to_string(buf.marginLeft()) + "-" + std::to_string(buf.marginRight());
    out += " saved " + std::to_string(buf.savedX) + "," + std::to_string(buf.savedY);
    out += " sgr " + term.curAttr.toSgr();
    out += " tabs ";
    // Tab stops print as '|' for a stop and '.' for none, one character per column.
    for (bool stop : buf.tabStops)
        out += stop ? '|' : '.';
    out += " modes ";
    // Each flag is one digit in a fixed order, so two snapshots differ here exactly when some
    // listed flag changed.
    for (bool flag :
         {term.insertMode, term.originMode, term.wraparound, term.marginMode, term.applicationCursor,
          term.applicationKeypad, term.cursorHidden, term.bracketedPasteMode, term.sendFocus,
          term.mouseReporting().shiftCapture(), term.isCurrentBufferAlternate(), term.cc.send8bit})
        out += flag ? '1' : '0';
    out += " mouse " + std::to_string(int(term.mouseMode())) + "/" +
           std::to_string(int(term.mouseReporting().encoding()));
    out += " keyboard " + std::to_string(term.keyboardEnhancementFlags().rawValue);
    out += " conformance " + std::to_string(int(term.conformance));
    return out;
}

struct NearMiss {
    const char* name;
    const char* bytes;
};

class NearMisses : public ::testing::TestWithParam<NearMiss> {};

// Fills a 20 by 6 screen, clears one tab stop, moves the cursor and sets a red pen, so that most
// resets or moves a stray sequence could make would change the snapshot. The sequence must then
// answer nothing, change nothing and send the host no cursor style or command.
TEST_P(NearMisses, DoNothing) {
    const NearMiss& c = GetParam();
    ControlTerminal t(20, 6);
    t.fillRows({"first row", "second row", "third row", "fourth row", "fifth row", "sixth row"});
    // The tab stop at column 9 goes, so that resetting the stops would show.
    t.feed("\x1b[1;9H\x1b[g\x1b[3;4H\x1b[31m");
    const std::string before = snapshot(t);
    const std::vector<CursorStyle> styles = t.host.cursorStyles;
    EXPECT_EQ(t.reply(c.bytes), "") << c.name;
    EXPECT_EQ(snapshot(t), before) << c.name;
    EXPECT_EQ(t.host.cursorStyles, styles) << c.name;
    EXPECT_EQ(t.host.commands.size(), 0u) << c.name;
}

// The graphics attribute query shares its final byte with SU: it answers and
// must leave the screen as it was.
TEST(NearMisses, GraphicsAttributeQueryAnswersWithoutScrolling) {
    ControlTerminal t(20, 6);
    t.fillRows({"first row", "second row", "third row", "fourth row", "fifth row", "sixth row"});
    t.feed("\x1b[3;4H");
    const std::string before = snapshot(t);
    // Item 1 is asked to read and answers status 0 with the value 1024. The point here is that the
    // screen did not scroll.
    EXPECT_EQ(t.reply("\x1b[?1;1S"), "\x1b[?1;0;1024S");
    // Only some answer is required for item 2.
    EXPECT_NE(t.reply("\x1b[?2;1;0S"), "");
    EXPECT_EQ(snapshot(t), before);
}

// Several entries feed two or more sequences, such as SM with both the > and the = prefix, so that
// each foreign form is tried.
INSTANTIATE_TEST_SUITE_P(
    Table, NearMisses,
    ::testing::Values(
        NearMiss{"modifier resources are not a rendition", "\x1b[>4;2m"},
        NearMiss{"private rendition", "\x1b[?4m"}, NearMiss{"tertiary attributes", "\x1b[=c"},
        NearMiss{"tab stops every 8 columns", "\x1b[?5W"}, NearMiss{"status display", "\x1b[$}"},
        NearMiss{"status display with a parameter", "\x1b[1$}"}, NearMiss{"pop renditions", "\x1b[#}"},
        NearMiss{"push renditions", "\x1b[#{"}, NearMiss{"status line type", "\x1b[2$~"},
        NearMiss{"delete columns needs its intermediate", "\x1b[2~"},
        NearMiss{"insert columns needs its intermediate", "\x1b[2}"},
        NearMiss{"restore private modes is not a region", "\x1b[?r"},
        NearMiss{"save private modes is not a cursor save", "\x1b[?s\x1b[1;1H\x1b[3;4H"},
        NearMiss{"version query", "\x1b[>0q"}, NearMiss{"character protection", "\x1b[1\"q"},
        NearMiss{"locator reporting", "\x1b['z"}, NearMiss{"fill needs its intermediate", "\x1b[65;1;1;3;3x"},
        NearMiss{"erase area needs its intermediate", "\x1b[1;1;3;3z"},
        NearMiss{"copy needs its intermediate", "\x1b[1;1;3;3;1;4;1;1v"},
        NearMiss{"private cursor position", "\x1b[?1;1H"}, NearMiss{"private erase", "\x1b[>2J"},
        NearMiss{"private insert lines", "\x1b[?2L"}, NearMiss{"private insert characters", "\x1b[?3@"},
        NearMiss{"private modes with an intermediate", "\x1b[?25$l\x1b[?7$l"},
        NearMiss{"ANSI mode with a foreign prefix", "\x1b[>4h\x1b[=4h"},
        NearMiss{"soft reset needs its intermediate", "\x1b[p\x1b[>p"},
        NearMiss{"cursor style needs its space", "\x1b[4q\x1b[!4q"},
        NearMiss{"mode request with a foreign prefix", "\x1b[>1$p\x1b[=1$p"},
        NearMiss{"device status with a foreign prefix", "\x1b[>6n\x1b[=5n\x1b[?5$n"},
        NearMiss{"window report with an intermediate", "\x1b[18$t\x1b[?18t"},
        NearMiss{"checksum needs its intermediate", "\x1b[1;1;1;1;2;2y"},
        NearMiss{"too many collected bytes", "\x1b[?$!\"p"},
        NearMiss{"keyboard flags with two markers", "\x1b[>?1u"},
        NearMiss{"not a full reset", "\x1b#c\x1b c"}, NearMiss{"not a line size", "\x1b#9\x1b$3"},
        NearMiss{"not an index", "\x1b D\x1b(D"}, NearMiss{"not a keypad mode", "\x1b#=\x1b ="},
        NearMiss{"unknown character set", "\x1b(W\x1b)Z"}),
    [](const auto& info) {
        std::string name;
        // gtest allows only letters, digits and underscores in parameter names, so every other
        // character becomes '_'.
        for (char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The claimed forms beside the near misses still act.
TEST(Dispatch, ClaimedFormsAct) {
    // Each step uses a form that sits next to one of the near misses above and checks that it
    // takes effect.
    ControlTerminal t(20, 6);
    t.fillRows({"first row", "second row"});
    // With rows 'first row' and 'second row', one scroll up leaves 'second row' on top.
    t.feed("\x1b[S");
    EXPECT_EQ(t.row(0), "second row") << "CSI S scrolls";
    t.feed("\x1b[1;1H\x1b[?2K");
    EXPECT_EQ(t.row(0), "") << "DECSEL erases";
    t.feed("\x1b[2'~");
    // The = form of device attributes answers nothing, while the > form answers 65;20;1.
    EXPECT_EQ(t.reply("\x1b[=c"), "");
    EXPECT_EQ(t.reply("\x1b[>c"), "\x1b[>65;20;1c");
    // The style ends exactly bold, so the 4 and 2 of the > form were not taken as underline and
    // dim.
    t.feed("\x1b[>4;2m\x1b[1m");
    EXPECT_EQ(t.terminal.curAttr.style, CharacterStyle::bold);
    // ?5W sets stops every 8 columns and 3g then clears them all, so a tab from column 0 runs to
    // column 19, the last of 20.
    t.feed("\x1b[?5W\x1b[3g\x1b[1;1H\t");
    EXPECT_EQ(t.x(), 19) << "no stops left after TBC 3";
}

} // namespace
} // namespace grelmark::testing
