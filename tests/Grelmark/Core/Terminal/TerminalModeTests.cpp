// Character rendition, modes, the alternate screens, resets and mode reports.

#include "tests/Grelmark/Core/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace grelmark::testing {
namespace {

// Turns a case's description into a gtest parameter name, replacing every character other than a
// letter or digit with '_'.
std::string testName(const char* text) {
    std::string name;
    for (char c : std::string(text))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// ---- SGR ----

Attribute with(std::function<void(Attribute&)> change) {
    // Starts from a default Attribute and applies the change, so each case's expectation lists
    // only what differs from the default pen.
    Attribute a;
    change(a);
    return a;
}

// One SGR case: its description, the bytes fed to a fresh terminal, and the pen expected
// afterwards.
struct SgrCase {
    const char* name;
    const char* bytes;
    Attribute want;
};

class Sgr : public ::testing::TestWithParam<SgrCase> {};

TEST_P(Sgr, Gives) {
    const SgrCase& c = GetParam();
    ControlTerminal t;
    t.feed(c.bytes);
    // On failure the pen is also printed back in SGR form, to show what was actually parsed.
    EXPECT_EQ(t.terminal.curAttr, c.want) << c.name << ": " << t.terminal.curAttr.toSgr();
}

using CS = CharacterStyle;
using US = UnderlineStyle;

// Semicolon colour forms take the following parameters, while colon forms keep them inside one
// parameter. Where a form is short or unknown, the table expects parsing to go on. 38;7;1 ends
// bold only, so 7 was not taken as inverse. 38;2;1;2 ends bold and dim, so only 38 was dropped and
// 2, 1, 2 were read as dim, bold, dim. 38:2:1:2 and 38;5 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Sgr,
    ::testing::Values(
        SgrCase{"styles", "\x1b[1;2;3;5;7;8;9m", with([](Attribute& a) {
                    // Codes 1, 2, 3, 5, 7, 8 and 9 map in order to bold, dim, italic, blink,
                    // inverse, invisible and crossed out.
                    a.style = CS::bold | CS::dim | CS::italic | CS::blink | CS::inverse | CS::invisible |
                              CS::crossedOut;
                })},
        SgrCase{"styles off", "\x1b[1;2;3;4;5;7;8;9m\x1b[22;23;24;25;27;28;29m", Attribute{}},
        SgrCase{"CSI m resets", "\x1b[1;31;44m\x1b[m", Attribute{}},
        SgrCase{"0 then bold", "\x1b[4;31m\x1b[0;1m", with([](Attribute& a) { a.style = CS::bold; })},
        SgrCase{"palette colours", "\x1b[31;42m", with([](Attribute& a) {
                    // Codes 30 to 37 and 40 to 47 pick palette entries 0 to 7, so 31 is entry 1
                    // and 42 is entry 2.
                    a.fg = AttrColor::ansi256(1);
                    a.bg = AttrColor::ansi256(2);
                })},
        SgrCase{"bright colours", "\x1b[93;104m", with([](Attribute& a) {
                    // Bright codes 90 to 97 and 100 to 107 pick entries 8 to 15: 93 is 8 + 3 = 11
                    // and 104 is 8 + 4 = 12.
                    a.fg = AttrColor::ansi256(11);
                    a.bg = AttrColor::ansi256(12);
                })},
        SgrCase{"default colours", "\x1b[31;42m\x1b[39;49m", Attribute{}},
        SgrCase{"truecolor with semicolons", "\x1b[38;2;10;20;30m",
                with([](Attribute& a) { a.fg = AttrColor::trueColor(10, 20, 30); })},
        SgrCase{"truecolor with colons", "\x1b[38:2:10:20:30m",
                with([](Attribute& a) { a.fg = AttrColor::trueColor(10, 20, 30); })},
        SgrCase{"truecolor with an empty colour space", "\x1b[38:2::10:20:30m",
                with([](Attribute& a) { a.fg = AttrColor::trueColor(10, 20, 30); })},
        SgrCase{"truecolor with a colour space", "\x1b[48:2:1:10:20:30m",
                with([](Attribute& a) { a.bg = AttrColor::trueColor(10, 20, 30); })},
        SgrCase{"truecolor components clamp", "\x1b[38;2;300;20;999m",
                with([](Attribute& a) { a.fg = AttrColor::trueColor(255, 20, 255); })},
        SgrCase{"256 colours", "\x1b[38;5;123;48:5:45m", with([](Attribute& a) {
                    // The foreground uses semicolons and the background colons in the same
                    // sequence, and both give a palette index.
                    a.fg = AttrColor::ansi256(123);
                    a.bg = AttrColor::ansi256(45);
                })},
        SgrCase{"common forms, then others, in one sequence", "\x1b[0;38;5;9;1;4:3;48:5:2;33;48;5;7m",
                with([](Attribute& a) {
                    // Traced: 0 resets, 38;5;9 sets fg 9, 1 sets bold, 4:3 sets curly underline
                    // and 48:5:2 sets bg 2. Then 33 replaces fg 9 with 3 and 48;5;7 replaces bg 2
                    // with 7, so the later values win.
                    a.fg = AttrColor::ansi256(3);
                    a.bg = AttrColor::ansi256(7);
                    a.style = CS::bold | CS::underline;
                    a.underlineStyle = US::curly;
                })},
        SgrCase{"256 colours clamp", "\x1b[38;5;300m",
                with([](Attribute& a) { a.fg = AttrColor::ansi256(255); })},
        SgrCase{"unknown colour type leaves fg and goes on", "\x1b[38;7;1m",
                with([](Attribute& a) { a.style = CS::bold; })},
        SgrCase{"missing palette index", "\x1b[38;5m", Attribute{}},
        SgrCase{"short truecolor uses one parameter", "\x1b[38;2;1;2m",
                with([](Attribute& a) { a.style = CS::bold | CS::dim; })},
        SgrCase{"colon group of the wrong length", "\x1b[38:2:1:2m", Attribute{}},
        SgrCase{"underline colour", "\x1b[58;2;1;2;3m",
                with([](Attribute& a) { a.underlineColor = AttrColor::trueColor(1, 2, 3); })},
        SgrCase{"underline colour off", "\x1b[58:5:9m\x1b[59m", Attribute{}},
        SgrCase{"underline", "\x1b[4m", with([](Attribute& a) {
                    // Plain 4 sets both the underline bit and the single style.
                    a.style = CS::underline;
                    a.underlineStyle = US::single;
                })},
        SgrCase{"double underline", "\x1b[21m", with([](Attribute& a) {
                    // SGR 21 gives the same pen as 4:2.
                    a.style = CS::underline;
                    a.underlineStyle = US::double_;
                })},
        SgrCase{"double underline with a colon", "\x1b[4:2m", with([](Attribute& a) {
                    a.style = CS::underline;
                    a.underlineStyle = US::double_;
                })},
        SgrCase{"curly underline", "\x1b[4:3m", with([](Attribute& a) {
                    a.style = CS::underline;
                    a.underlineStyle = US::curly;
                })},
        SgrCase{"dotted underline", "\x1b[4:4m", with([](Attribute& a) {
                    a.style = CS::underline;
                    a.underlineStyle = US::dotted;
                })},
        SgrCase{"dashed underline", "\x1b[4:5m", with([](Attribute& a) {
                    a.style = CS::underline;
                    a.underlineStyle = US::dashed;
                })},
        SgrCase{"unknown underline style is single", "\x1b[4:7m", with([](Attribute& a) {
                    // Sub-parameter 7 names none of the styles above, so it falls back to single.
                    a.style = CS::underline;
                    a.underlineStyle = US::single;
                })},
        SgrCase{"underline off with a colon", "\x1b[4:3m\x1b[4:0m", Attribute{}},
        SgrCase{"4 followed by a plain 3 is underline and italic", "\x1b[4;3m", with([](Attribute& a) {
                    // The semicolon makes 3 its own parameter, italic, where 4:3 above is curly
                    // underline.
                    a.style = CS::underline | CS::italic;
                    a.underlineStyle = US::single;
                })},
        SgrCase{"unknown values are skipped", "\x1b[1;66;3m",
                with([](Attribute& a) { a.style = CS::bold | CS::italic; })},
        SgrCase{"a prefix makes it something else", "\x1b[>4;2m\x1b[?1m", Attribute{}}),
    [](const auto& info) { return testName(info.param.name); });

// ---- Alternate screens ----

TEST(AlternateScreen, RoundTripRestoresTheScreenAndTheSavedCursor) {
    // A yellow pen, the cursor at row 3 column 6 (0-based 5,2) and 'normal' on row 0 are all set
    // before 1049 switches. The alternate screen starts empty, with the cursor where it was.
    ControlTerminal t(20, 5);
    t.feed("normal\x1b[33m\x1b[3;6H\x1b[?1049h");
    EXPECT_TRUE(t.terminal.isCurrentBufferAlternate());
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.x(), 5);
    EXPECT_EQ(t.y(), 2);
    // Writes on the alternate screen and feeds three line feeds on its last row, scrolling it. The
    // return must not carry that scroll back.
    t.feed("\x1b[0m\x1b[1;1Halternate\x1b[5;1H\n\n\n");
    t.feed("\x1b[?1049l");
    EXPECT_FALSE(t.terminal.isCurrentBufferAlternate());
    EXPECT_EQ(t.row(0), "normal");
    EXPECT_EQ(t.buffer().yBase(), 0) << "the alternate screen's scrolling stayed there";
    EXPECT_EQ(t.x(), 5);
    EXPECT_EQ(t.y(), 2);
    // Palette entry 3 is the yellow set by 33 before entering, although the pen was reset with 0m
    // inside.
    EXPECT_EQ(t.terminal.curAttr.fg, AttrColor::ansi256(3)) << "the saved rendition comes back";
    t.feed("\x1b[?1049h");
    EXPECT_EQ(t.row(0), "") << "1049 empties the alternate screen on the way out";
    // Entering, leaving and entering again: each of the three switches is reported to the host.
    EXPECT_EQ(t.host.activations, 3);
}

TEST(AlternateScreen, Mode47KeepsTheAlternateScreenAnd1047ClearsIt) {
    // Mode 47 leaves the alternate screen's text in place across an exit and re-entry. Mode 1047
    // empties it on exit, so 'gone' is not seen again.
    ControlTerminal t(20, 5);
    t.feed("\x1b[?47hkept\x1b[?47l\x1b[?47h");
    EXPECT_EQ(t.row(0), "kept");
    t.feed("\x1b[?47l\x1b[?1047hgone\x1b[?1047l\x1b[?1047h");
    EXPECT_EQ(t.row(0), "");
}

TEST(AlternateScreen, SwitchShowsAHiddenCursor) {
    ControlTerminal t;
    // Hiding twice is reported to the host once, since the second hide changes nothing.
    t.feed("\x1b[?25l\x1b[?25l");
    EXPECT_EQ(t.host.hides, 1);
    // Switching screens shows the cursor again and tells the host.
    t.feed("\x1b[?1049h");
    EXPECT_EQ(t.host.shows, 1);
    EXPECT_FALSE(t.terminal.cursorHidden);
}

TEST(AlternateScreen, Mode1048SavesAndRestoresOnly) {
    ControlTerminal t;
    // Row 4 column 7 is (6,3) 0-based. 1048 h saves it, 1048 l undoes the move to the origin, and
    // no screen switch happens.
    t.feed("\x1b[4;7H\x1b[?1048h\x1b[1;1H\x1b[?1048l");
    EXPECT_EQ(t.x(), 6);
    EXPECT_EQ(t.y(), 3);
    EXPECT_FALSE(t.terminal.isCurrentBufferAlternate());
}

// ---- Modes ----

TEST(Modes, SetAndResetReachTheFlags) {
    ControlTerminal t;
    Terminal& term = t.terminal;
    // In the order fed, ?1, ?4, ?6, ?12, ?66, ?69, ?1004 and ?2004 are checked against application
    // cursor, smooth scroll, origin, cursor blink, application keypad, margin mode, focus events
    // and bracketed paste. ANSI 4 and 20 are checked against insert mode and line feed mode.
    t.feed("\x1b[?1;4;6;12;66;69;1004;2004h\x1b[4;20h");
    EXPECT_TRUE(term.applicationCursor && term.smoothScroll && term.originMode && term.cursorBlink &&
                term.applicationKeypad && term.marginMode && term.sendFocus && term.bracketedPasteMode);
    EXPECT_TRUE(term.insertMode && term.lineFeedMode);
    // The flags are also kept per buffer: margin mode reaches the alternate buffer while the
    // normal one is shown, and insert mode is held by the normal buffer.
    EXPECT_TRUE(term.getAltBuffer().modes().marginMode && term.getNormalBuffer().modes().insertMode);
    t.feed("\x1b[?1;4;6;12;66;69;1004;2004l\x1b[4;20l");
    EXPECT_FALSE(term.applicationCursor || term.smoothScroll || term.originMode || term.cursorBlink ||
                 term.applicationKeypad || term.marginMode || term.sendFocus || term.bracketedPasteMode);
    EXPECT_FALSE(term.insertMode || term.lineFeedMode || term.getAltBuffer().modes().marginMode);
    t.feed("\x1b[?7l");
    // Autowrap off reaches the terminal and both buffers.
    EXPECT_FALSE(term.wraparound || term.getNormalBuffer().modes().wraparound ||
                 term.getAltBuffer().modes().wraparound);
    // ?45 is refused while autowrap is off, and accepted once ?7 is set again.
    t.feed("\x1b[?45h");
    EXPECT_FALSE(term.reverseWraparound) << "reverse wraparound needs autowrap";
    t.feed("\x1b[?7h\x1b[?45h");
    EXPECT_TRUE(term.reverseWraparound);
    t.feed("\x1b[?1002h\x1b[?1006h");
    EXPECT_EQ(term.mouseMode(), MouseMode::buttonEventTracking);
    EXPECT_EQ(term.mouseReporting().encoding(), MouseProtocolEncoding::sgr);
    // Resetting 1000 turns off the 1002 tracking, and resetting 1015 returns the encoding to x10
    // although 1006 was the one set. Resetting a different tracking or encoding number still
    // clears the current one.
    t.feed("\x1b[?1000l\x1b[?1015l");
    EXPECT_EQ(term.mouseMode(), MouseMode::off);
    EXPECT_EQ(term.mouseReporting().encoding(), MouseProtocolEncoding::x10);
}

// Reverse video is how the whole screen is drawn: the pen and the cells
// keep their colours, and the screen is drawn again.
TEST(Modes, ReverseVideoLeavesThePenAndTheCells) {
    ControlTerminal t;
    // The update range is cleared after writing 'a', so the range read below comes only from the
    // reverse-video switch.
    t.feed("a").terminal.clearUpdateRange();
    t.feed("\x1b[?5hb");
    EXPECT_TRUE(t.terminal.reverseVideo);
    EXPECT_EQ(t.terminal.curAttr, Attribute{});
    EXPECT_EQ(t.cell(1, 0).attribute, Attribute{});
    // Rows 0 to 24 of the 24-row screen: the whole screen is to be redrawn, though only 'b' was
    // written.
    EXPECT_EQ(t.terminal.getUpdateRange(), (std::pair<int, int>{0, 24})) << "the whole screen";
    EXPECT_EQ(t.reply("\x1b[?5$p"), "\x1b[?5;1$y");
    t.feed("\x1b[?5l");
    EXPECT_FALSE(t.terminal.reverseVideo);
    t.feed("\x1b[?5h\x1b"
           "c");
    EXPECT_FALSE(t.terminal.reverseVideo) << "a full reset ends it";
}

// XTSAVE and XTRESTORE: DEC private modes saved by number and set back.
TEST(Modes, SavedPrivateModesComeBack) {
    ControlTerminal t;
    Terminal& term = t.terminal;
    // Mode 7 is set and 2004 reset, both are saved with ?7;2004s, then both are flipped.
    // Afterwards ?7;2004r must bring back autowrap on and bracketed paste off.
    t.feed("\x1b[?7h\x1b[?2004l\x1b[?7;2004s\x1b[?7l\x1b[?2004h");
    EXPECT_FALSE(term.wraparound);
    t.feed("\x1b[?7;2004r");
    EXPECT_TRUE(term.wraparound);
    EXPECT_FALSE(term.bracketedPasteMode);
    t.feed("\x1b[?7l\x1b[?7r");
    EXPECT_TRUE(term.wraparound) << "a restore does not use the saved value up";
    t.feed("\x1b[?1h\x1b[?1r");
    EXPECT_TRUE(term.applicationCursor) << "a mode never saved is left alone";
    // ?3 and ?1 join 7 and 2004 for four saved modes, while 9999 is not added.
    t.feed("\x1b[?3;1s\x1b[?9999s");
    EXPECT_EQ(term.savedDecModes.size(), 4u) << "unknown modes are not saved";
}

TEST(Modes, ConformanceLevelLimitsRequestsAndMargins) {
    ControlTerminal t;
    // 62;1"p sets level 2 with 7-bit controls, and at that level neither the ANSI nor the DEC form
    // of the mode request answers.
    EXPECT_EQ(t.reply("\x1b[62;1\"p\x1b[4$p\x1b[?7$p"), "") << "no mode requests below level 3";
    // 63 is level 3: mode requests now answer, but ?69 is still refused.
    t.feed("\x1b[63;1\"p\x1b[?69h");
    EXPECT_FALSE(t.terminal.marginMode) << "no left/right margins below level 4";
    EXPECT_EQ(t.reply("\x1b[4$p"), "\x1b[4;2$y");
    t.feed("\x1b[64;1\"p\x1b[?69h");
    EXPECT_TRUE(t.terminal.marginMode);
}

// DECNCSM (a level 5 feature): the column switch keeps the screen.
TEST(Modes, ColumnSwitchKeepsTheScreenWithDecncsm) {
    ControlTerminal t;
    // ?95 keeps the screen on a column switch. With a 5;10 region set, ?3 widens to 132 columns,
    // keeps 'X' on row 0, resets the region to all 24 rows and tells the host once.
    t.feed("\x1b[?95hX\x1b[5;10r\x1b[?3h");
    EXPECT_EQ(t.terminal.cols, 132);
    EXPECT_EQ(t.row(0), "X");
    EXPECT_EQ(t.buffer().scrollBottom(), 23) << "the region resets";
    EXPECT_EQ(t.host.sizeChanges, 1);
    t.feed("\x1b[?3l");
    EXPECT_EQ(t.row(0), "X");
    EXPECT_EQ(t.terminal.cols, 80);

    ControlTerminal level4;
    // At level 4, set by 64;1"p, the same steps clear the screen.
    level4.feed("\x1b[64;1\"p\x1b[?95hX\x1b[?3h");
    EXPECT_EQ(level4.row(0), "") << "below level 5 the switch clears";
    EXPECT_EQ(level4.terminal.conformance, TerminalConformance::vt400) << "the switch keeps the level";
}

TEST(Modes, ColumnSwitchResizesClearsAndTellsTheHost) {
    ControlTerminal t;
    // Origin mode is set before the switch so that its reset by the switch shows.
    t.feed("text\x1b[?6h\x1b[?3h");
    EXPECT_EQ(t.terminal.cols, 132);
    EXPECT_EQ(t.host.sizeChanges, 1);
    EXPECT_EQ(t.row(0), "");
    EXPECT_FALSE(t.terminal.originMode) << "the switch resets the modes";
    EXPECT_EQ(t.reply("\x1b[?3$p"), "\x1b[?3;1$y");
    t.feed("\x1b[?3l");
    EXPECT_EQ(t.terminal.cols, 80);
    // With ?40 reset, the ?3 request is ignored and the width stays 80.
    t.feed("\x1b[?40l\x1b[?3h");
    EXPECT_EQ(t.terminal.cols, 80) << "mode 40 off forbids the switch";
}

// ---- DECRQM ----

class ModeQuery : public ::testing::TestWithParam<ReplyCase> {};

// Each case feeds its bytes to a fresh terminal and compares every reply byte.
TEST_P(ModeQuery, Answers) {
    const ReplyCase& c = GetParam();
    ControlTerminal t;
    EXPECT_EQ(t.reply(c.bytes), c.reply) << c.name;
}

// The number after the mode is its state: 0 not recognised, 1 set, 2 reset, 4 permanently reset.
// Modes listed as always set or always reset answer 1 and 2. The prefix picks the table, so ?4 set
// leaves ANSI 4 reset. After ESC space G the reply starts with the single byte 0x9b.
INSTANTIATE_TEST_SUITE_P(
    Table, ModeQuery,
    ::testing::Values(
        ReplyCase{"synchronized output off", "\x1b[?2026$p", "\x1b[?2026;2$y"},
        ReplyCase{"synchronized output on", "\x1b[?2026h\x1b[?2026$p", "\x1b[?2026;1$y"},
        ReplyCase{"unknown DEC mode", "\x1b[?9999$p", "\x1b[?9999;0$y"},
        ReplyCase{"autowrap", "\x1b[?7$p", "\x1b[?7;1$y"},
        ReplyCase{"cursor keys set", "\x1b[?1h\x1b[?1$p", "\x1b[?1;1$y"},
        ReplyCase{"cursor shown", "\x1b[?25$p", "\x1b[?25;1$y"},
        ReplyCase{"permanently reset", "\x1b[?10$p", "\x1b[?10;4$y"},
        ReplyCase{"always reset", "\x1b[?1001$p", "\x1b[?1001;2$y"},
        ReplyCase{"always set", "\x1b[?2$p", "\x1b[?2;1$y"},
        ReplyCase{"mouse mode of another kind", "\x1b[?1000h\x1b[?1002$p", "\x1b[?1002;2$y"},
        ReplyCase{"mouse protocol", "\x1b[?1006h\x1b[?1006$p", "\x1b[?1006;1$y"},
        ReplyCase{"alternate screen 47", "\x1b[?47h\x1b[?47$p", "\x1b[?47;1$y"},
        ReplyCase{"1049 reports the alternate screen", "\x1b[?1049h\x1b[?1049$p", "\x1b[?1049;1$y"},
        ReplyCase{"1049 after leaving", "\x1b[?1049h\x1b[?1049l\x1b[?1049$p", "\x1b[?1049;2$y"},
        ReplyCase{"1047 reports the alternate screen", "\x1b[?1047h\x1b[?1047$p", "\x1b[?1047;1$y"},
        ReplyCase{"the prefix decides the mode", "\x1b[?4h\x1b[4$p", "\x1b[4;2$y"},
        ReplyCase{"left and right margins", "\x1b[?69h\x1b[?69$p", "\x1b[?69;1$y"},
        ReplyCase{"insert mode", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
        ReplyCase{"replace mode", "\x1b[4$p", "\x1b[4;2$y"},
        ReplyCase{"ANSI permanently reset", "\x1b[1$p", "\x1b[1;4$y"},
        ReplyCase{"local echo is off at first", "\x1b[12$p", "\x1b[12;1$y"},
        ReplyCase{"keyboard action mode is kept", "\x1b[2h\x1b[2$p", "\x1b[2;1$y"},
        ReplyCase{"printer modes are kept", "\x1b[?18h\x1b[?19l\x1b[?18$p\x1b[?19$p",
                  "\x1b[?18;1$y\x1b[?19;2$y"},
        ReplyCase{"backarrow mode starts reset", "\x1b[?67$p", "\x1b[?67;2$y"},
        ReplyCase{"keeping the screen on a column switch starts reset", "\x1b[?95$p", "\x1b[?95;2$y"},
        ReplyCase{"horizontal cursor coupling is permanently reset", "\x1b[?60$p", "\x1b[?60;4$y"},
        ReplyCase{"reverse video", "\x1b[?5h\x1b[?5$p", "\x1b[?5;1$y"},
        ReplyCase{"line feed mode", "\x1b[20$p", "\x1b[20;2$y"},
        ReplyCase{"unknown ANSI mode", "\x1b[99$p", "\x1b[99;0$y"},
        ReplyCase{"8-bit controls", "\x1b G\x1b[?7$p", "\x9b?7;1$y"},
        ReplyCase{"other CSI p forms answer nothing", "\x1b[>1p\x1b[1p", ""}),
    [](const auto& info) { return testName(info.param.name); });

// Every mode that holds a state answers from it: set, then reset, each
// followed by a request for the same mode.
TEST(ModeTable, RequestsAnswerTheCurrentState) {
    // Known modes whose set and reset are acts with nothing to remember.
    auto stateless = [](const ModeRow& row) {
        // Picked by kind and number: only the DEC modes 1034 and 1048 are skipped.
        return row.kind == ModeKind::dec && (row.number == 1034 || row.number == 1048);
    };
    for (const ModeRow& row : Terminal::modes()) {
        // Rows that cannot be both set and reset have no state to round-trip, and neither do those
        // two modes.
        if (!row.set || !row.reset || stateless(row)) continue;
        const std::string mode = (row.kind == ModeKind::dec ? "?" : "") + std::to_string(row.number);
        // A fresh terminal for each mode, so one mode's setting cannot change another's answer.
        ControlTerminal t;
        // The mode is ?-prefixed for DEC rows and bare for ANSI rows. After h the answer must be
        // 1, and after l it must be 2.
        EXPECT_EQ(t.reply("\x1b[" + mode + "h\x1b[" + mode + "$p"), "\x1b[" + mode + ";1$y") << "after set";
        EXPECT_EQ(t.reply("\x1b[" + mode + "l\x1b[" + mode + "$p"), "\x1b[" + mode + ";2$y") << "after reset";
    }
}

TEST(ModeTable, RowsAreFoundByKindAndNumber) {
    // Every row must be found as itself by its own kind and number, which also fails if two rows
    // share a kind and number.
    const auto table = Terminal::modes();
    for (const ModeRow& row : table)
        EXPECT_EQ(findMode(table, row.kind, row.number), &row) << row.number;
    EXPECT_EQ(findMode(table, ModeKind::dec, 9999), nullptr);
    // 1049 exists as a DEC row, so this ANSI lookup shows the kind is part of the match.
    EXPECT_EQ(findMode(table, ModeKind::ansi, 1049), nullptr) << "1049 is a DEC mode only";
    EXPECT_EQ(findMode(table, ModeKind::dec, -1), nullptr);
}

// ---- Resets, conformance, cursor style ----

TEST(Resets, SoftResetResetsOnlyItsSubset) {
    ControlTerminal t;
    // Writes text at row 7 column 7 and sets margin mode, bracketed paste, mouse tracking, margins
    // 3 to 8 and region 5 to 10. It then saves the cursor with ESC 7.
    t.feed("\x1b[7;7Hkeep\x1b[?69h\x1b[?2004h\x1b[?1000h\x1b[3;8s\x1b[5;10r\x1b[7;7H\x1b"
           "7");
    // Then sets origin, insert, autowrap off, application cursor and keypad, a bold red pen and a
    // hidden cursor, followed by the soft reset !p.
    t.feed("\x1b[?6h\x1b[4h\x1b[?7l\x1b[?1h\x1b=\x1b[1;31m\x1b[?25l\x1b[!p");
    Terminal& term = t.terminal;
    EXPECT_FALSE(term.originMode || term.insertMode || term.applicationCursor || term.applicationKeypad ||
                 term.cursorHidden);
    EXPECT_TRUE(term.wraparound);
    EXPECT_EQ(term.curAttr, Attribute{});
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    EXPECT_EQ(t.buffer().scrollBottom(), 23);
    EXPECT_EQ(t.buffer().marginLeft(), 0);
    EXPECT_EQ(t.buffer().marginRight(), 79);
    EXPECT_EQ(t.buffer().savedX, 0) << "the saved cursor is forgotten";
    EXPECT_FALSE(term.marginMode) << "left/right margin mode ends too";
    EXPECT_TRUE(term.bracketedPasteMode) << "untouched";
    // Mouse tracking set by 1000 survives the soft reset.
    EXPECT_EQ(term.mouseMode(), MouseMode::vt200);
    EXPECT_EQ(t.row(6), "      keep") << "the screen stays";
    EXPECT_EQ(t.host.paletteResets, 1);
}

TEST(Resets, FullResetEmptiesTheAlternateScreenAndLeaves132Columns) {
    ControlTerminal t;
    // Writes 'A' on the alternate screen of mode 47, then a full reset returns to the normal
    // screen.
    t.feed("\x1b[?47hA\x1b"
           "c");
    EXPECT_FALSE(t.terminal.isCurrentBufferAlternate());
    // Mode 47 keeps text across switches, so re-entering with it shows that the reset emptied the
    // screen.
    t.feed("\x1b[?47h");
    EXPECT_EQ(t.row(0), "") << "the alternate screen starts empty again";
    t.feed("\x1b[?47l\x1b[?3h");
    // Size changes are counted from here, so only the reset's own report is measured.
    const int changes = t.host.sizeChanges;
    t.feed("\x1b"
           "c");
    EXPECT_EQ(t.terminal.cols, 80);
    EXPECT_EQ(t.host.sizeChanges, changes + 1) << "the host learns the width";
}

TEST(Resets, FullResetKeepsTheTitleStack) {
    ControlTerminal t;
    // Sets a title, pushes it with 22;0t, enters the 1049 screen, writes, hides the cursor and
    // sets a region, then the full reset runs.
    t.feed("\x1b]2;title\x07\x1b[22;0t\x1b[?1049hx\x1b[?25l\x1b[5;10r\x1b"
           "c");
    EXPECT_FALSE(t.terminal.isCurrentBufferAlternate());
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.buffer().scrollBottom(), 23);
    EXPECT_TRUE(t.terminal.cursorHidden) << "the cursor's visibility is kept";
    EXPECT_EQ(t.terminal.terminalTitleStack.size(), 1u);
}

TEST(Resets, ConformanceLevelChoosesEightBitReplies) {
    ControlTerminal t;
    // 62;2 sets level 2 with 8-bit controls, so both device attribute replies open with the byte
    // 0x9b.
    t.feed("\x1b[62;2\"p");
    EXPECT_EQ(t.terminal.conformance, TerminalConformance::vt200);
    EXPECT_EQ(t.reply("\x1b[c"), "\x9b?65;4;1;2;6;21;22;17;28c");
    EXPECT_EQ(t.reply("\x1b[>c"), "\x9b>65;20;1c");
    // 64;1 moves to level 4 and back to 7-bit controls.
    t.feed("\x1b[64;1\"p");
    EXPECT_EQ(t.terminal.conformance, TerminalConformance::vt400);
    EXPECT_FALSE(t.terminal.cc.send8bit);
    // 61;0 ends at level 1 with 7-bit controls, though its second parameter is 0.
    t.feed("\x1b[65;0\"p\x1b[61;0\"p");
    EXPECT_EQ(t.terminal.conformance, TerminalConformance::vt100);
    EXPECT_FALSE(t.terminal.cc.send8bit) << "level 1 never sends 8-bit controls";
}

TEST(Resets, CursorStyle) {
    ControlTerminal t;
    // The same style sent twice changes it once, so the host hears of it once.
    t.feed("\x1b[3 q\x1b[3 q");
    EXPECT_EQ(t.terminal.options.cursorStyle, CursorStyle::blinkUnderline);
    EXPECT_EQ(t.host.cursorStyles.size(), 1u) << "only changes are reported";
    t.feed("\x1b[6 q");
    EXPECT_EQ(t.terminal.options.cursorStyle, CursorStyle::steadyBar);
    // Style 7, the > form and the " form all leave the bar in place.
    t.feed("\x1b[7 q\x1b[>2q\x1b[2\"q");
    EXPECT_EQ(t.terminal.options.cursorStyle, CursorStyle::steadyBar);
    // An empty parameter gives the blinking block.
    t.feed("\x1b[ q");
    EXPECT_EQ(t.terminal.options.cursorStyle, CursorStyle::blinkBlock);
}

TEST(TitleModes, SetAndResetByParameter) {
    ControlTerminal t;
    // >0;2;7t sets title options 0 and 2, the hex and UTF-8 setting flags, and leaves the query
    // flags off.
    t.feed("\x1b[>0;2;7t");
    EXPECT_TRUE(t.terminal.xtermTitleSetHex);
    EXPECT_FALSE(t.terminal.xtermTitleQueryHex);
    EXPECT_TRUE(t.terminal.xtermTitleSetUtf);
    EXPECT_FALSE(t.terminal.xtermTitleQueryUtf);
    // >1;3t sets 1 and 3, then >0;3T resets 0 and 3. The hex query flag stays on, hex setting and
    // UTF-8 query are off, and the UTF-8 setting flag from before is kept.
    t.feed("\x1b[>1;3t\x1b[>0;3T");
    EXPECT_FALSE(t.terminal.xtermTitleSetHex);
    EXPECT_TRUE(t.terminal.xtermTitleQueryHex);
    EXPECT_TRUE(t.terminal.xtermTitleSetUtf);
    EXPECT_FALSE(t.terminal.xtermTitleQueryUtf);
}

} // namespace
} // namespace grelmark::testing
