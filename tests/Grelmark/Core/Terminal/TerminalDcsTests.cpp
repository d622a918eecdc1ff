// Device Control Strings: status-string requests answered byte for byte.

#include "tests/Grelmark/Core/StringCommandTestSupport.h"

#include <gtest/gtest.h>

using namespace grelmark;
using grelmark::testing::CommandTerminal;

// Each case sets some state, asks for one setting with DCS $q, and expects DCS 1$r with that
// setting's value, or 0$r when the request names nothing known. With no setup the region reads
// 1;24 and the margins 1;80, the whole default 24-row, 80-column screen. A doubled final, an
// unknown final and non-ASCII bytes all get 0$r.
TEST(TerminalDcs, StatusStringRequests) {
    struct Case {
        const char* setup;
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"\x1b[1m", "m", "1$r0;1m"},
        {"\x1b[4;31;48;5;200m", "m", "1$r0;4;31;48;5;200m"},
        {"", "m", "1$r0m"},
        {"\x1b[5;10r", "r", "1$r5;10r"},
        {"", "r", "1$r1;24r"},
        {"", "s", "1$r1;80s"},
        {"", "\"q", "1$r0\"q"},
        {"", "\"p", "1$r65;1\"p"},
        {"\x1b[63;1\"p", "\"p", "1$r63;1\"p"},
        {"", "*x", "1$r0*x"},
        {"\x1b[2*x", "*x", "1$r2*x"},
        {"", "$}", "1$r0$}"},
        {"", "$~", "1$r0$~"},
        {"", "t", "1$r24t"},
        {"", "*|", "1$r24*|"},
        {"", " q", "1$r1 q"},
        {"", "x", "0$r"},
        {"", "mm", "0$r"},
        {"", "\xc3\xa9", "0$r"},
    };
    for (const Case& c : cases) {
        // A fresh terminal for each case, so one case's setup cannot show in another case's reply.
        CommandTerminal t;
        t.feed(c.setup).feed("\x1bP$q").feed(c.request).feed("\x1b\\");
        // The request text is streamed after a failure so the failing case can be told apart.
        EXPECT_EQ(t.replies(), std::string("\x1bP") + c.reply + "\x1b\\") << c.request;
    }
}

TEST(TerminalDcs, CursorStyleReportFollowsTheStyle) {
    CommandTerminal t;
    // Setting the style on the terminal directly still reaches the report: steadyBar is answered
    // as 6, where the default answers 1 in the table above.
    t.terminal.setCursorStyle(CursorStyle::steadyBar);
    t.feed("\x1bP$q q\x1b\\");
    EXPECT_EQ(t.replies(), "\x1bP1$r6 q\x1b\\");
}

TEST(TerminalDcs, RequestSplitAcrossFeedsAndEightBitReply) {
    CommandTerminal t;
    // The introducer, the request and the ST are split across four feeds, one split falling
    // between ESC and backslash, so the parser must carry its state from one feed to the next.
    t.feed("\x1b[7m\x1bP$").feed("q").feed("m\x1b").feed("\\");
    EXPECT_EQ(t.replies(), "\x1bP1$r0;7m\x1b\\");
    // ESC space G turns on 8-bit controls. The request is still sent in 7 bits, and the reply now
    // opens with the single byte 0x90 and ends with 0x9c.
    t.feed("\x1b G\x1bP$qm\x1b\\");
    EXPECT_EQ(t.replies(), "\x90"
                           "1$r0;7m\x9c");
}

TEST(TerminalDcs, OtherStringsAreConsumedWithoutEffect) {
    CommandTerminal t;
    // A long request is answered as unknown; other DCS strings (tmux
    // passthrough) produce nothing.
    t.feed("\x1bP$q" + std::string(5000, 'm') + "\x1b\\");
    EXPECT_EQ(t.replies(), "\x1bP0$r\x1b\\");
    // Text written after the string lands on row 0, which shows that the string's end returned the
    // parser to plain text.
    t.feed("\x1bPtmux;x\x1b\\after");
    EXPECT_EQ(t.replies(), "");
    EXPECT_EQ(t.terminal.screenRowText(0), "after");
}

// XTGETTCAP: capability names in hex, each answered name=value in hex; the
// first unknown name ends the answers.
TEST(TerminalDcs, CapabilityRequests) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"436F", "\x1bP1+r436F=323536\x1b\\"},                             // Co: 256
        {"636f6c6f7273", "\x1bP1+r636f6c6f7273=323536\x1b\\"},             // colors
        {"544E", "\x1bP1+r544E=787465726D2D323536636F6C6F72\x1b\\"},       // TN: xterm-256color
        {"436F;5858;544E", "\x1bP1+r436F=323536\x1b\\\x1bP0+r5858\x1b\\"}, // XX is unknown
        {"4", "\x1bP0+r4\x1b\\"},                                          // not hex
    };
    for (const Case& c : cases) {
        CommandTerminal t;
        t.feed("\x1bP+q").feed(c.request).feed("\x1b\\");
        EXPECT_EQ(t.replies(), c.reply) << c.request;
    }
}
