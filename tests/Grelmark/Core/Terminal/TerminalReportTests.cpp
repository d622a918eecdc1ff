// Every report's exact reply, window operations and the title stacks.

#include "tests/Grelmark/Core/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace grelmark::testing {
namespace {

// Makes a gtest parameter name by turning every non-alphanumeric character into an underscore.
std::string testName(const char* text) {
    std::string name;
    for (char c : std::string(text))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class Report : public ::testing::TestWithParam<ReplyCase> {};

// Every case runs on a fresh terminal, so a mode such as 8-bit controls never affects a later
// case.
TEST_P(Report, Answers) {
    const ReplyCase& c = GetParam();
    ControlTerminal t;
    EXPECT_EQ(t.reply(c.bytes), c.reply) << c.name;
}

// Without a host, the pixel replies come from 80x24 cells of 10x16: 24*16=384 high and 80*10=800
// wide. In the pending-wrap case the X lands in column 80 and the report stays at 80. After ESC
// space G, replies begin with single C1 bytes instead of ESC pairs, and ESC space F restores the
// 7-bit form.
INSTANTIATE_TEST_SUITE_P(
    Table, Report,
    ::testing::Values(
        ReplyCase{"primary attributes", "\x1b[c", "\x1b[?65;4;1;2;6;21;22;17;28c"},
        ReplyCase{"primary attributes with 0", "\x1b[0c", "\x1b[?65;4;1;2;6;21;22;17;28c"},
        ReplyCase{"attributes with a parameter", "\x1b[1c", ""},
        ReplyCase{"secondary attributes", "\x1b[>c", "\x1b[>65;20;1c"},
        ReplyCase{"secondary attributes with 0", "\x1b[>0c", "\x1b[>65;20;1c"},
        ReplyCase{"tertiary attributes", "\x1b[=c", ""}, ReplyCase{"status", "\x1b[5n", "\x1b[0n"},
        ReplyCase{"cursor position", "\x1b[3;5H\x1b[6n", "\x1b[3;5R"},
        ReplyCase{"cursor position in origin mode", "\x1b[2;24r\x1b[3;5H\x1b[?6h\x1b[6n", "\x1b[2;5R"},
        ReplyCase{"cursor position with margins in origin mode",
                  "\x1b[?69h\x1b[2;24r\x1b[3;60s\x1b[?6h\x1b[2;5H\x1b[6n", "\x1b[2;5R"},
        ReplyCase{"cursor position in the pending-wrap column", "\x1b[1;80HX\x1b[6n", "\x1b[1;80R"},
        ReplyCase{"extended cursor position", "\x1b[4;9H\x1b[?6n", "\x1b[?4;9;1R"},
        ReplyCase{"extended cursor position ignores margins without margin mode",
                  "\x1b[2;24r\x1b[3;5H\x1b[?6h\x1b[?6n", "\x1b[?2;5;1R"},
        ReplyCase{"printer", "\x1b[?15n", "\x1b[?10n"},
        ReplyCase{"user-defined keys", "\x1b[?25n", "\x1b[?21n"},
        ReplyCase{"keyboard", "\x1b[?26n", "\x1b[?27;1;0;0n"}, ReplyCase{"locator", "\x1b[?55n", "\x1b[?53n"},
        ReplyCase{"locator type", "\x1b[?56n", "\x1b[?57;1n"},
        ReplyCase{"macro space", "\x1b[?62n", "\x1b[0*{"},
        ReplyCase{"memory checksum", "\x1b[?63;7n", "\x1bP7!~0000\x1b\\"},
        ReplyCase{"memory checksum without an id", "\x1b[?63n", "\x1bP0!~0000\x1b\\"},
        ReplyCase{"data integrity", "\x1b[?75n", "\x1b[?70n"},
        ReplyCase{"multiple sessions", "\x1b[?85n", "\x1b[?83n"},
        ReplyCase{"unknown status", "\x1b[?99n\x1b[7n\x1b[>5n", ""},
        ReplyCase{"text area in pixels", "\x1b[14t", "\x1b[4;384;800t"},
        ReplyCase{"window in pixels", "\x1b[14;2t", "\x1b[4;384;800t"},
        ReplyCase{"screen in pixels", "\x1b[15t", "\x1b[5;384;800t"},
        ReplyCase{"cell size without a host size", "\x1b[16t", "\x1b[6;16;10t"},
        ReplyCase{"text area in characters", "\x1b[18t", "\x1b[8;24;80t"},
        ReplyCase{"screen in characters", "\x1b[19t", "\x1b[9;24;80t"},
        ReplyCase{"icon label is not disclosed unless the host allows it", "\x1b]1;secret icon\x07\x1b[20t",
                  "\x1b]L\x1b\\"},
        ReplyCase{"title is not disclosed unless the host allows it", "\x1b]2;secret title\x07\x1b[21t",
                  "\x1b]l\x1b\\"},
        ReplyCase{"DECID answers as DA", "\x1bZ", "\x1b[?65;4;1;2;6;21;22;17;28c"},
        ReplyCase{"unhandled window reports", "\x1b[11t\x1b[13t\x1b[18;1t", ""},
        ReplyCase{"8-bit attributes", "\x1b G\x1b[c", "\x9b?65;4;1;2;6;21;22;17;28c"},
        ReplyCase{"8-bit title report", "\x1b G\x1b[21t", "\x9dl\x9c"},
        ReplyCase{"8-bit checksum", "\x1b G\x1b[?63;2n",
                  "\x90"
                  "2!~0000\x9c"},
        ReplyCase{"back to 7-bit", "\x1b G\x1b F\x1b[5n", "\x1b[0n"}),
    [](const auto& info) { return testName(info.param.name); });

// The DA1 reply follows termName: the default xterm name without sixel loses the 4 that the
// default reply carries, other names get shorter lists, and vt100 gets none. The DA2 reply is the
// same for every name.
TEST(Reports, AttributesFollowTheTerminalName) {
    struct Case {
        const char* name;
        bool sixel;
        const char* reply;
    } cases[] = {
        {"xterm-256color", false, "\x1b[?65;1;2;6;21;22;17;28c"},
        {"screen-256color", true, "\x1b[?1;2c"},
        {"rxvt-unicode", true, "\x1b[?1;2c"},
        {"linux", true, "\x1b[?6c"},
        {"vt100", true, ""},
    };
    for (const Case& c : cases) {
        TerminalOptions options;
        options.termName = c.name;
        options.enableSixelReported = c.sixel;
        ControlTerminal t(80, 24, 100, options);
        EXPECT_EQ(t.reply("\x1b[c"), c.reply) << c.name;
        EXPECT_EQ(t.reply("\x1b[>c"), "\x1b[>65;20;1c") << c.name;
    }
}

TEST(Reports, HostSizesAndAnswersComeFirst) {
    ControlTerminal t;
    // A host cell size replaces the default: 24*17=408 by 80*8=640.
    t.host.cellSize = std::pair{8, 17};
    EXPECT_EQ(t.reply("\x1b[14t"), "\x1b[4;408;640t");
    EXPECT_EQ(t.reply("\x1b[16t"), "\x1b[6;17;8t");
    // A window reply from the host is sent as it is instead of the built-in report, and the
    // command is still passed to the host.
    t.host.windowReply = std::vector<uint8_t>{'o', 'k'};
    EXPECT_EQ(t.reply("\x1b[18t"), "ok");
    EXPECT_EQ(t.host.commands.back().kind, WindowManipulationCommand::Kind::reportTextAreaCharacters);
    EXPECT_EQ(t.reply("\x1b[5t"), "") << "answers to plain commands are dropped";
}

TEST(Reports, WindowCommandsReachTheHost) {
    using Kind = WindowManipulationCommand::Kind;
    struct Case {
        const char* bytes;
        // Each case holds the bytes and the single command the host should get, or nullopt when a
        // parameter is missing or out of range. Size commands pass width before height, so
        // 4;300;400t gives 400, 300, and the huge row count is clamped to INT32_MAX. 24t and above
        // resize to that many lines, and DECSLPP with 0 sends nothing.
        std::optional<WindowManipulationCommand> command;
    } cases[] = {
        {"\x1b[1t", WindowManipulationCommand{Kind::deiconifyWindow}},
        {"\x1b[2t", WindowManipulationCommand{Kind::iconifyWindow}},
        {"\x1b[5t", WindowManipulationCommand{Kind::bringToFront}},
        {"\x1b[6t", WindowManipulationCommand{Kind::sendToBack}},
        {"\x1b[7t", WindowManipulationCommand{Kind::refreshWindow}},
        {"\x1b[3;10;20t", WindowManipulationCommand{Kind::moveWindowTo, 10, 20}},
        {"\x1b[4;300;400t", WindowManipulationCommand{Kind::resizeWindowTo, 400, 300}},
        {"\x1b[8;30;100t", WindowManipulationCommand{Kind::resizeTerminal, 100, 30}},
        {"\x1b[9;0t", WindowManipulationCommand{Kind::restoreMaximizedWindow}},
        {"\x1b[9;1t", WindowManipulationCommand{Kind::maximizeWindow}},
        {"\x1b[9;2t", WindowManipulationCommand{Kind::maximizeWindowVertically}},
        {"\x1b[9;3t", WindowManipulationCommand{Kind::maximizeWindowHorizontally}},
        {"\x1b[10;0t", WindowManipulationCommand{Kind::undoFullScreen}},
        {"\x1b[10;1t", WindowManipulationCommand{Kind::switchToFullScreen}},
        {"\x1b[10;2t", WindowManipulationCommand{Kind::toggleFullScreen}},
        {"\x1b[8;99999999999;1t", WindowManipulationCommand{Kind::resizeTerminal, 1, INT32_MAX}},
        {"\x1b[24t", WindowManipulationCommand{Kind::resizeToLines, 24}},
        {"\x1b[30t", WindowManipulationCommand{Kind::resizeToLines, 30}},
        {"\x1b[5*|", WindowManipulationCommand{Kind::resizeToLines, 5}},
        {"\x1b[0*|", std::nullopt},
        {"\x1b[9;4t", std::nullopt},
        {"\x1b[1;2t", std::nullopt},
        {"\x1b[3;10t", std::nullopt},
        {"\x1b[22;0t", std::nullopt},
    };
    for (const auto& c : cases) {
        ControlTerminal t;
        t.feed(c.bytes);
        if (c.command) {
            // c.bytes + 1 skips the leading ESC, so the failure message prints readably.
            ASSERT_EQ(t.host.commands.size(), 1u) << c.bytes + 1;
            EXPECT_EQ(t.host.commands[0], *c.command) << c.bytes + 1;
        } else {
            EXPECT_TRUE(t.host.commands.empty()) << c.bytes + 1;
        }
    }
}

TEST(Reports, NoHostNoWindowOperations) {
    // Without a delegate, window operations are ignored, including the title push.
    Terminal t(nullptr);
    t.feed("\x1b[18t\x1b[22;0t");
    EXPECT_TRUE(t.terminalTitleStack.empty());
}

TEST(Reports, TitleStacksPushAndPop) {
    ControlTerminal t;
    // 22;0 pushes both titles and 23;0 pops both, sending the restored titles on to the host.
    t.feed("\x1b]2;one\x07\x1b]1;icon\x07\x1b[22;0t\x1b]2;two\x07\x1b]1;other\x07\x1b[23;0t");
    EXPECT_EQ(t.terminal.terminalTitle, "one");
    EXPECT_EQ(t.terminal.iconTitle, "icon");
    EXPECT_EQ(t.host.titles.back(), "one");
    EXPECT_EQ(t.host.iconTitles.back(), "icon");

    // 22;2 saves only the window title, so 23;2 brings back "one" while the icon keeps "third".
    // The 22;1 and 23;1 pair below does the same for the icon alone.
    t.feed("\x1b[22;2t\x1b]2;three\x07\x1b]1;third\x07\x1b[23;2t");
    EXPECT_EQ(t.terminal.terminalTitle, "one");
    EXPECT_EQ(t.terminal.iconTitle, "third") << "22;2 and 23;2 keep to the title";
    t.feed("\x1b[22;1t\x1b]1;fourth\x07\x1b[23;1t");
    EXPECT_EQ(t.terminal.iconTitle, "third");

    const size_t reported = t.host.titles.size();
    t.feed("\x1b[23;0;0t");
    EXPECT_EQ(t.host.titles.size(), reported) << "an empty stack changes nothing";
}

TEST(Reports, ATitlePushSavesBothTitles) {
    ControlTerminal t;
    // OSC 0 sets both titles to "s", and 22;0 stores them as a single entry. Popping it with 23;1
    // restores only the icon but removes the whole entry.
    t.feed("\x1b]0;s\x07\x1b[22;0t\x1b]2;x\x07\x1b]1;x\x07\x1b[23;1t");
    EXPECT_EQ(t.terminal.iconTitle, "s");
    EXPECT_EQ(t.terminal.terminalTitle, "x");
    t.feed("\x1b[23;2t");
    EXPECT_EQ(t.terminal.terminalTitle, "x") << "the pop of the icon took the whole entry";
    // Two separate pushes, icon then title, are both undone by one 23;0 pop, which restores "a"
    // and "b".
    t.feed("\x1b]2;a\x07\x1b]1;b\x07\x1b[22;1t\x1b[22;2t\x1b]2;y\x07\x1b]1;z\x07\x1b[23;0t");
    EXPECT_EQ(t.terminal.terminalTitle, "a");
    EXPECT_EQ(t.terminal.iconTitle, "b");
}

TEST(Reports, TitleReportsWhereTheHostAllowsThem) {
    ControlTerminal t;
    t.host.titleReports = true;
    // Once title reports are allowed, 21t and 20t echo the current window title and icon label.
    EXPECT_EQ(t.reply("\x1b]2;ab\x07\x1b[21t"), "\x1b]lab\x1b\\");
    EXPECT_EQ(t.reply("\x1b]1;ic\x07\x1b[20t"), "\x1b]Lic\x1b\\");
    // >1t makes reports hex-encode the title, and >1T turns that off again. >0t makes OSC titles
    // decode from hex, and text that is not valid hex, such as "zz" or the odd-length "486",
    // leaves the old title in place.
    EXPECT_EQ(t.reply("\x1b[>1t\x1b[21t"), "\x1b]l6162\x1b\\") << "hex query";
    t.feed("\x1b[>1T\x1b[>0t\x1b]2;4869\x07");
    EXPECT_EQ(t.terminal.terminalTitle, "Hi") << "hex set";
    EXPECT_EQ(t.reply("\x1b[21t"), "\x1b]lHi\x1b\\");
    t.feed("\x1b]2;zz\x07\x1b]2;486\x07");
    EXPECT_EQ(t.terminal.terminalTitle, "Hi") << "not hex: unchanged";
    t.feed("\x1b"
           "c\x1b]2;ab\x07");
    EXPECT_EQ(t.terminal.terminalTitle, "ab") << "a full reset ends the hex modes";
}

TEST(Reports, TitleStacksAreCapped) {
    ControlTerminal t;
    // Forty pushes keep only the newest maxTitleStackDepth entries: the oldest are dropped, so the
    // front holds t(40 - depth) and the back holds t39.
    for (int i = 0; i < 40; ++i)
        t.feed("\x1b]2;t" + std::to_string(i) + "\x07\x1b[22;2t");
    ASSERT_EQ(t.terminal.terminalTitleStack.size(), Terminal::maxTitleStackDepth);
    EXPECT_EQ(t.terminal.terminalTitleStack.entries().back(), "t39");
    EXPECT_EQ(t.terminal.terminalTitleStack.entries().front(),
              "t" + std::to_string(40 - Terminal::maxTitleStackDepth));
}

TEST(Reports, FocusEventsOnlyWhenAsked) {
    ControlTerminal t;
    t.terminal.setTerminalFocus(true);
    EXPECT_EQ(t.host.replies, "");
    t.feed("\x1b[?1004h");
    t.terminal.setTerminalFocus(true);
    t.terminal.setTerminalFocus(false);
    EXPECT_EQ(t.host.replies, "\x1b[I\x1b[O");
}

} // namespace
} // namespace grelmark::testing
