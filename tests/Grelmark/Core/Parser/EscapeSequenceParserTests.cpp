/*
 * Tests for a byte-stream escape sequence parser. Each test builds a ParserRecorder that turns
 * every parser callback into a readable string event, then compares the event lists it collects.
 * Most cases go through expectEvents, which feeds the same input in one call and again one byte
 * per call. Other tests drive the parser straight into a chosen state, split input at every offset
 * or at random, stop a call from the error handler, and check size caps, OSC handler registration
 * and reset. The last tests check the integer reader, the packed transition table and CsiParams on
 * their own.
 */
#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include "tests/Grelmark/Core/ParserRecorder.h"

#include <gtest/gtest.h>

#include <random>

using namespace grelmark;
using namespace grelmark::testing;

// Literal pieces of the byte streams below (adjacent literals concatenate, so
// a hex escape never swallows the digit that follows it).
#define ESC "\x1b"
// CSI, OSC, DCS and APC are the 7-bit ESC forms of the introducers, and ST is ESC backslash, so a
// string ended by ST also yields an "esc \\" event for that final escape.
#define CSI ESC "["
#define OSC ESC "]"
#define DCS ESC "P"
#define APC ESC "_"
#define ST ESC "\\"
#define BEL "\x07"
#define CAN "\x18"
#define SUB "\x1a"
#define HANGUL "\xed\x95\x9c\xea\xb8\x80" // "한글": 0x95, 0x9C and 0x80 are continuation bytes

namespace {

// A fresh recorder and parser are made per call, so no state leaks between inputs. Each chunk is
// its own parse call, so chunk boundaries test the state the parser carries from one call to the
// next.
std::vector<std::string> eventsOf(const std::vector<std::string>& chunks) {
    ParserRecorder recorder;
    EscapeSequenceParser parser(recorder);
    for (const auto& chunk : chunks)
        parser.parse(bytesOf(chunk));
    return recorder.events;
}

// The whole input arrives in one call, which gives the reference cut of print runs and DCS puts.
std::vector<std::string> eventsWhole(const std::string& input) {
    return eventsOf({input});
}

// One byte per call is the worst split, since every sequence, UTF-8 character and terminator is
// cut. For example "ab" becomes the two calls "a" and "b".
std::vector<std::string> eventsByteByByte(const std::string& input) {
    std::vector<std::string> chunks;
    for (char c : input)
        chunks.emplace_back(1, c);
    return eventsOf(chunks);
}

// name only labels failures through SCOPED_TRACE. expected holds recorder strings after merging.
struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
};

// Every case is fed whole and one byte per call; both must give the expected
// events (print runs and DCS puts joined).
void expectEvents(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        // Labels any failure below with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        // Merging is needed because a single call and byte-by-byte feeding cut print runs and DCS
        // puts at different places, even though the bytes are the same.
        EXPECT_EQ(merged(eventsWhole(c.input)), c.expected);
        EXPECT_EQ(merged(eventsByteByByte(c.input)), c.expected);
    }
}

} // namespace

// In ground, UTF-8 and C1 bytes 0x80-0x9F are printed as text and DEL is dropped. 0x19 gives an
// error event named after the state and returns to ground. ESC X (SOS) and ESC ^ (PM) swallow
// their content: SOS ended by ST leaves only "esc \\", and PM ended by 8-bit 0x9C leaves nothing.
TEST(EscapeSequenceParser, TextAndControls) {
    expectEvents({
        {"text with CR LF", "ab\r\ncd", {"print ab", "exec \\x0d", "exec \\x0a", "print cd"}},
        {"UTF-8 and C1 bytes are text in ground, DEL is dropped",
         "\xc3\xa9\x7f\x9b"
         "x",
         {"print \\xc3\\xa9\\x9bx"}},
        {"DEL inside a long run splits it and prints nothing",
         std::string(20, 'a') + "\x7f\x7f" + std::string(20, 'b') + "\x7f",
         {"print " + std::string(20, 'a') + std::string(20, 'b')}},
        {"a long run crosses the vector width",
         std::string(40, 'a') + "\t" + std::string(33, 'b'),
         {"print " + std::string(40, 'a'), "exec \\x09", "print " + std::string(33, 'b')}},
        {"0x19 in text is an error between two runs",
         "ab\x19"
         "cd",
         {"print ab", "error ground \\x19", "print cd"}},
        {"SUB executes, CAN executes",
         "a" SUB "b" CAN "c",
         {"print a", "exec \\x1a", "print b", "exec \\x18", "print c"}},
        {"ESC sequences", ESC "(B" ESC "7" ESC "#8" ESC " G", {"esc (B", "esc 7", "esc #8", "esc  G"}},
        {"DEL inside ESC is ignored",
         ESC "\x7f"
             "c",
         {"esc c"}},
        {"a byte >= 0xA0 after ESC is an error, the rest is text",
         ESC "\xc3\xa9",
         {"error escape \\xc3", "print \\xa9"}},
        {"C1 controls execute inside a sequence",
         ESC "\x85"
             "a",
         {"exec \\x85", "print a"}},
        {"SOS and PM strings are consumed",
         ESC "Xhidden" ST ESC "^pm\x9c"
             "x",
         {"esc \\", "print x"}},
    });
}

// Parameters are decimal. An empty parameter reads as 0, and no parameters at all gives [0]. sep
// lists one separator per gap between parameters and is left out when there is only one. In the
// overflow case the eighteenth digit of "9223372036854775807" takes the value past the limit, so
// it drops to 0 and the last digit leaves 7. With twenty 9s the last two digits are left, giving
// 99. A prefix byte after a digit, or a digit after an intermediate, makes the parser ignore the
// sequence until its final byte, so only the trailing x prints.
TEST(EscapeSequenceParser, CsiSequences) {
    expectEvents({
        {"colon separators", CSI "38:2:10:20:30m", {"csi m [38,2,10,20,30] sep=::::"}},
        {"semicolon separators", CSI "38;2;10;20;30m", {"csi m [38,2,10,20,30] sep=;;;;"}},
        {"no parameters", CSI "m", {"csi m [0]"}},
        {"empty parameters are 0", CSI ";5H", {"csi H [0,5] sep=;"}},
        {"prefix and intermediate", CSI "?1;2$p", {"csi ?$p [1,2] sep=;"}},
        {"private mode", CSI "?25h", {"csi ?h [25]"}},
        {"a colon first is an error; the final is then text", CSI ":m", {"error csiEntry :", "print m"}},
        {"twenty 9s: the value drops to 0 when it passes the limit and goes on",
         CSI "99999999999999999999A",
         {"csi A [99]"}},
        {"one to four digits", CSI "1;22;333;4444m", {"csi m [1,22,333,4444] sep=;;;"}},
        {"seventeen and eighteen digits",
         CSI "12345678901234567;123456789012345678m",
         {"csi m [12345678901234567,123456789012345678] sep=;"}},
        {"past the limit in the middle of a number", CSI "9223372036854775807;1m", {"csi m [7,1] sep=;"}},
        {"a long string with sub-parameters",
         CSI "38;5;196;48;5;21;1;4:3;58:2::1:2:3m",
         {"csi m [38,5,196,48,5,21,1,4,3,58,2,0,1,2,3] sep=;;;;;;;:;:::::"}},
        {"a prefix then a colon", CSI "?1:2h", {"csi ?h [1,2] sep=:"}},
        {"a prefix after a parameter ignores the sequence", CSI "1?hx", {"print x"}},
        {"a byte >= 0xA0 is skipped while ignoring",
         CSI "1?\xc3h"
             "x",
         {"print x"}},
        {"a parameter after an intermediate ignores the sequence", CSI " 1qx", {"print x"}},
        {"controls execute inside CSI", CSI "1\n2m", {"exec \\x0a", "csi m [12]"}},
        {"DEL inside CSI is ignored", CSI "1\x7f;2H", {"csi H [1,2] sep=;"}},
        {"0x9B starts a CSI after ESC",
         ESC "\x9b"
             "1m",
         {"csi m [1]"}},
        {"0x9B restarts a CSI inside one",
         CSI "3\x9b"
             "4m",
         {"csi m [4]"}},
        {"ESC inside CSI starts over", CSI "3" ESC "[4m", {"csi m [4]"}},
        {"CAN executes inside a sequence, which goes on", CSI "3" CAN "m", {"exec \\x18", "csi m [3]"}},
        {"SUB cancels a sequence", CSI "3" SUB "m", {"exec \\x1a", "print m"}},
    });
}

// The leading digits of the string are the code, and no digits means code 0. The first ';' starts
// the payload, and later ones stay in it. Bytes 0x80-0x9F that continue a UTF-8 character belong
// to the payload, so the 0x9C inside HANGUL does not end the string. A 0x9C after a complete
// character does end it. CAN abandons the string silently. 0x19 abandons it with an error, so the
// rest of the bytes are handled as ground input.
TEST(EscapeSequenceParser, OscStrings) {
    expectEvents({
        {"title ended by BEL", OSC "0;title" BEL, {"osc 0 title"}},
        {"title ended by ST", OSC "2;title" ST, {"osc 2 title", "esc \\"}},
        {"title ended by 8-bit ST",
         OSC "2;ab\x9c"
             "x",
         {"osc 2 ab", "print x"}},
        {"no leading digits is code 0", OSC "L;x" BEL, {"osc 0 x"}},
        {"no semicolon: empty payload", OSC "112" BEL, {"osc 112 "}},
        {"later semicolons belong to the payload", OSC "8;;http://x/;y" BEL, {"osc 8 ;http://x/;y"}},
        {"SUB inside the payload is dropped", OSC "0;a" SUB "b" BEL, {"osc 0 ab"}},
        {"SUB first is dropped too", OSC SUB "0;a" BEL, {"osc 0 a"}},
        {"other controls inside the payload are dropped", OSC "0;a\x01\x1f b" BEL, {"osc 0 a b"}},
        {"CAN abandons the string", OSC "0;ab" CAN "x", {"print x"}},
        {"0x19 inside the payload is an error that abandons the string",
         OSC "0;a\x19"
             "b" BEL,
         {"error oscString \\x19", "print b", "exec \\x07"}},
        {"an empty string dispatches nothing", OSC BEL OSC ST, {"esc \\"}},
        {"UTF-8 with continuation bytes in 0x80-0x9F",
         OSC "0;" HANGUL BEL,
         {"osc 0 \\xed\\x95\\x9c\\xea\\xb8\\x80"}},
        {"0x9C after a whole UTF-8 character ends the string",
         OSC "2;\xc3\xa9\x9c"
             "x",
         {"osc 2 \\xc3\\xa9", "print x"}},
        {"0x9D from inside a CSI starts a string; its ESC ends it cleanly",
         CSI "?\x9d"
             "0;t" ESC "7",
         {"osc 0 t", "esc 7"}},
    });
}

// A DCS string with a handler gives dcs, then put, then unhook. "+q" has no handler, so its event
// reads "dropped" and no puts follow. When SUB, a C1 control, 8-bit CSI or 0x19 cuts the string,
// the data collected so far is put before that byte is handled, and no unhook event follows. A
// colon in the DCS parameters makes the parser ignore the whole string.
TEST(EscapeSequenceParser, ApcAndDcsStrings) {
    expectEvents({
        {"APC G", APC "Ga=q;" ST, {"apc Ga=q;", "esc \\"}},
        {"unknown APC", APC "Xabc" ST, {"apc Xabc", "esc \\"}},
        {"APC abandoned by CAN", APC "Ga=q" CAN, {}},
        {"DCS status request", DCS "$qm" ST, {"dcs $q [0]", "put m", "unhook", "esc \\"}},
        {"DCS with parameters ended by 8-bit ST",
         DCS "1;2q#0\x9c"
             "x",
         {"dcs q [1,2] sep=;", "put #0", "unhook", "print x"}},
        {"DCS with no handler: data dropped", DCS "+q544e" ST, {"dcs +q [0] dropped", "esc \\"}},
        {"DEL inside DCS data is dropped",
         DCS "qab\x7f"
             "cd" ST,
         {"dcs q [0]", "put abcd", "unhook", "esc \\"}},
        {"bytes >= 0xA0 are DCS data",
         DCS "qa\xc3\xa9"
             "b" ST,
         {"dcs q [0]", "put a\\xc3\\xa9b", "unhook", "esc \\"}},
        {"a DCS string cut by SUB hands over its data first",
         DCS "qab" SUB "x",
         {"dcs q [0]", "put ab", "exec \\x1a", "print x"}},
        {"a DCS string cut by a C1 control hands over its data first",
         DCS "qab\x94"
             "x",
         {"dcs q [0]", "put ab", "exec \\x94", "print x"}},
        {"a DCS string cut by 8-bit CSI hands over its data first",
         DCS "qab\x9b"
             "1m",
         {"dcs q [0]", "put ab", "csi m [1]"}},
        {"a DCS string cut by 0x19 hands over its data first",
         DCS "qab\x19"
             "x",
         {"dcs q [0]", "put ab", "error dcsPassthrough \\x19", "print x"}},
        {"a colon in DCS parameters ignores the string", DCS "1:2qab" ST, {"esc \\"}},
        {"C0 controls are ignored in the DCS introducer",
         DCS "\n$qm" ST,
         {"dcs $q [0]", "put m", "unhook", "esc \\"}},
    });
}

// Each prefix drives a new parser into one state, which the ASSERT checks before the error byte is
// sent. The events are then cleared, so only the 0x19 error and the following x are compared. The
// x prints in every state, which shows that the parser is back in ground.
TEST(EscapeSequenceParser, Error0x19InEveryState) {
    struct StateCase {
        ParserState state;
        std::string prefix;
    };
    const StateCase cases[] = {
        {ParserState::ground, ""},
        {ParserState::escape, ESC},
        {ParserState::escapeIntermediate, ESC "("},
        {ParserState::csiEntry, CSI},
        {ParserState::csiParam, CSI "1"},
        {ParserState::csiIntermediate, CSI " "},
        {ParserState::csiIgnore, CSI "1?"},
        {ParserState::sosPmApcString, ESC "X"},
        {ParserState::oscString, OSC "0;ab"},
        {ParserState::apcString, APC "Gx"},
        {ParserState::dcsEntry, DCS},
        {ParserState::dcsParam, DCS "1"},
        {ParserState::dcsIgnore, DCS ":"},
        {ParserState::dcsIntermediate, DCS " "},
        {ParserState::dcsPassthrough, DCS "$q"},
    };
    for (const auto& c : cases) {
        // stateName gives both the trace label and the state word inside the expected error event.
        SCOPED_TRACE(stateName(c.state));
        ParserRecorder recorder;
        EscapeSequenceParser parser(recorder);
        parser.parse(bytesOf(c.prefix));
        ASSERT_EQ(parser.currentState(), c.state);
        recorder.events.clear();
        parser.parse(bytesOf("\x19"));
        parser.parse(bytesOf("x"));
        EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                       std::string("error ") + stateName(c.state) + " \\x19", "print x"}));
        ASSERT_EQ(recorder.errors.size(), 1u);
        EXPECT_EQ(recorder.errors[0].code, 0x19);
        // For oscString, the error also carries the bytes collected before 0x19, here "0;ab".
        if (c.state == ParserState::oscString) {
            EXPECT_EQ(recorder.errors[0].osc, (std::vector<uint8_t>{'0', ';', 'a', 'b'}));
        }
    }
}

// With stopOnError set, the recorder's error handler aborts the parse call at the 0x19. Nothing
// after it in the call is handled: no csi for "2m" and no print for "text". position is the offset
// of the error byte within that call's input, so 1 for "1\x19". The state returns to csiEntry,
// where it stood when the call began, which means the digit "1" read in that call is not kept.
TEST(EscapeSequenceParser, ErrorHandlerCanAbortTheCall) {
    ParserRecorder recorder;
    EscapeSequenceParser parser(recorder);
    parser.parse(bytesOf(CSI));
    recorder.stopOnError = true;
    parser.parse(bytesOf("1\x19"
                         "2m"
                         "text"));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"error csiParam \\x19"});
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].position, 1u);
    EXPECT_EQ(parser.currentState(), ParserState::csiEntry); // as before the stopped call
}

// The input is cut into two calls at every offset, including 0 and the full length, which gives an
// empty chunk. It runs once per terminator (BEL, ST and 8-bit 0x9C) and checks that the title
// arrives whole each time. The 0x9C inside HANGUL must never be taken for the terminator, wherever
// the cut falls.
TEST(EscapeSequenceParser, OscTitleSplitAtEveryByteArrivesIntact) {
    for (const std::string terminator : {BEL, ST, "\x9c"}) {
        const std::string input = OSC "0;" HANGUL + terminator;
        for (size_t split = 0; split <= input.size(); ++split) {
            SCOPED_TRACE(readable(bytesOf(terminator)) + " split at " + std::to_string(split));
            const auto events = eventsOf({input.substr(0, split), input.substr(split)});
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events[0], "osc 0 \\xed\\x95\\x9c\\xea\\xb8\\x80");
        }
        EXPECT_EQ(eventsByteByByte(input), eventsWhole(input));
    }
}

// DCS data is delivered as one put per parse call, with no merging, so the put boundaries show
// exactly where the calls were split. When a call starts with ST, or holds only ESC plus data, no
// empty put appears before the unhook.
TEST(EscapeSequenceParser, DcsDataIsPutOncePerCall) {
    struct SplitCase {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> expected;
    };
    const SplitCase cases[] = {
        {"ST at the start of a call",
         {DCS "q#0;2;0;0;0", "#0!5~-", ST},
         {"dcs q [0]", "put #0;2;0;0;0", "put #0!5~-", "unhook", "esc \\"}},
        {"8-bit ST at the start of a call",
         {DCS "q#0", "!5~",
          "\x9c"
          "x"},
         {"dcs q [0]", "put #0", "put !5~", "unhook", "print x"}},
        {"ST split between calls",
         {DCS "q#0", "!5~" ESC, "\\"},
         {"dcs q [0]", "put #0", "put !5~", "unhook", "esc \\"}},
        {"data and ST in one call", {DCS "q", "#0" ST}, {"dcs q [0]", "put #0", "unhook", "esc \\"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventsOf(c.chunks), c.expected);
    }
}

// Print runs point into the caller's buffer rather than a copy: the first starts at the input's
// first byte and the second ends at its last byte. The second run includes ✓, whose 0x9C byte is
// text in ground.
TEST(EscapeSequenceParser, PrintRunsAreSlicesOfTheInput) {
    ParserRecorder recorder;
    EscapeSequenceParser parser(recorder);
    const std::string input = "hello\r\n" CSI "1mworld \xe2\x9c\x93";
    parser.parse(bytesOf(input));
    ASSERT_EQ(recorder.printRuns.size(), 2u);
    EXPECT_EQ(recorder.printRuns[0].data(), bytesOf(input).data());
    EXPECT_EQ(recorder.printRuns[1].data() + recorder.printRuns[1].size(),
              bytesOf(input).data() + input.size());
}

TEST(EscapeSequenceParser, StringPayloadIsCapped) {
    // Records payload sizes only: the payloads here are 32 MiB.
    struct SizeRecorder : ParserRecorder {
        void oscDispatch(int64_t code, ByteSpan payload) override {
            events.push_back("osc " + std::to_string(code) + " size " + std::to_string(payload.size()));
        }
        void apcDispatch(uint8_t command, ByteSpan payload) override {
            events.push_back("apc " + readable({&command, 1}) + " size " + std::to_string(payload.size()));
        }
    };
    // The cap counts the collected string bytes, including "0;" for OSC and the command byte G for
    // APC. This is why the dispatched payload sizes are cap - 2 and cap - 1.
    const size_t cap = EscapeSequenceParser::maxStringPayload;
    struct CapCase {
        std::string introducer; // its last bytes are the start of the payload
        // The number of the introducer's trailing bytes that already count toward the cap.
        size_t payloadInIntroducer;
        std::string dispatched;
    };
    const CapCase cases[] = {
        {OSC "0;", 2, "osc 0 size " + std::to_string(cap - 2)},
        {APC "G", 1, "apc G size " + std::to_string(cap - 1)},
    };
    // A 1 MiB chunk keeps each parse call to a bounded size while the string grows to 32 MiB.
    const std::string chunk(1 << 20, 'a');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dispatched);
        // extra 0 fills the string exactly to the cap, and it dispatches. extra 1 goes one byte
        // over, so nothing is dispatched, yet BEL still ends the string and x prints.
        for (const size_t extra : {0, 1}) {
            SizeRecorder recorder;
            EscapeSequenceParser parser(recorder);
            parser.parse(bytesOf(c.introducer));
            // For OSC with extra 1 this is cap - 2 + 1 bytes, full chunks first and then the
            // remainder.
            size_t left = cap - c.payloadInIntroducer + extra;
            for (; left >= chunk.size(); left -= chunk.size())
                parser.parse(bytesOf(chunk));
            parser.parse(bytesOf(std::string(left, 'a') + BEL "x"));
            const std::vector<std::string> expected = extra == 0
                                                          ? std::vector<std::string>{c.dispatched, "print x"}
                                                          : std::vector<std::string>{"print x"};
            EXPECT_EQ(recorder.events, expected);
        }
    }
}

// Prefix and intermediate bytes are collected up to eight. "?" plus seven '!' is eight and
// dispatches. A ninth byte makes the sequence dispatch nothing, but it still ends at its final
// byte, so the next byte prints or the next sequence parses normally. A DCS with nine
// intermediates gets no handler and emits no dcs event.
TEST(EscapeSequenceParser, CollectedBytesAreCapped) {
    const std::string eight(7, '!'), nine(8, '!');
    expectEvents({
        {"eight collected bytes dispatch", CSI "?" + eight + "p", {"csi ?" + eight + "p [0]"}},
        {"nine collected bytes dispatch nothing", CSI "?" + nine + "px", {"print x"}},
        {"ESC with nine intermediates", ESC + std::string(9, '(') + "Bx", {"print x"}},
        {"DCS with nine intermediates selects no handler",
         DCS + std::string(9, ' ') + "qdata" ST,
         {"esc \\"}},
        {"the next sequence is not affected", CSI "?" + nine + "p" CSI "?1h", {"csi ?h [1]"}},
    });
}

// Forty parameters are sent. Only the first CsiParams::maxCount, which is 32 by the test name, are
// dispatched, joined by maxCount - 1 semicolons. The rest are dropped without cancelling the
// sequence.
TEST(EscapeSequenceParser, ParametersAreCappedAndTheRestDropped) {
    std::string input = CSI;
    std::string expected = "csi m [";
    for (int i = 1; i <= 40; ++i) {
        input += std::to_string(i) + (i < 40 ? ";" : "m");
        if (i <= CsiParams::maxCount) expected += std::to_string(i) + (i < CsiParams::maxCount ? "," : "]");
    }
    expected += " sep=" + std::string(CsiParams::maxCount - 1, ';');
    expectEvents({
        {"forty parameters dispatch the first 32", input, {expected}},
        {"the next sequence starts afresh", input + CSI "5;6m", {expected, "csi m [5,6] sep=;"}},
    });
}

// A handler registered for code 7 receives the payload after "7;" in place of the recorder, and
// other codes still reach the recorder. Registering nullptr for code 7 removes it, so the next OSC
// 7 goes back to the recorder.
TEST(EscapeSequenceParser, RegisteredOscHandlerTakesPrecedence) {
    ParserRecorder recorder;
    EscapeSequenceParser parser(recorder);
    std::vector<std::string> seen;
    parser.registerOscHandler(7, [&](ByteSpan payload) { seen.push_back(readable(payload)); });
    parser.parse(bytesOf(OSC "7;file://h/p" BEL OSC "8;;u" BEL));
    EXPECT_EQ(seen, std::vector<std::string>{"file://h/p"});
    EXPECT_EQ(recorder.events, std::vector<std::string>{"osc 8 ;u"});

    parser.registerOscHandler(7, nullptr);
    parser.parse(bytesOf(OSC "7;x" BEL));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(recorder.events.back(), "osc 7 x");
}

// reset() drops a half-read OSC string and returns to ground, so x then prints. After a reset
// during a DCS string, no unhook is ever reported for it, and the following "cd" prints as plain
// text.
TEST(EscapeSequenceParser, ResetReturnsToGroundAndDropsTheDcsHandler) {
    ParserRecorder recorder;
    recorder.recordResets = true;
    EscapeSequenceParser parser(recorder);
    parser.parse(bytesOf(OSC "0;abc"));
    parser.reset();
    EXPECT_EQ(parser.currentState(), ParserState::ground);
    parser.parse(bytesOf("x" BEL));
    parser.parse(bytesOf(DCS "qab"));
    parser.reset();
    parser.parse(bytesOf("cd" ST));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"reset", "reset", "print x", "exec \\x07", "reset", "reset",
                                        "dcs q [0]", "put ab", "reset", "print cd", "reset", "esc \\"}));
}

// The corpus mixes text, CSI, OSC, APC, DCS, SOS, errors, SUB, CAN and C1 forms. The events from a
// single call are the reference, and there must be more than 30 of them so the check is not
// trivial. The input is fed byte by byte, then split in two at every inner offset, then cut 200
// times into random 1-24 byte chunks. The fixed seed makes a failing round repeatable.
TEST(EscapeSequenceParser, SplitAnywhereGivesTheSameEvents) {
    const std::string corpus =
        "plain text\r\n\xc3\xa9t\xc3\xa9 " CSI "38;2;10;20;30mred" CSI "0m" CSI "38:2::1:2:3m" CSI
        "?1049h" CSI "?1;2$p" CSI "1?h" CSI ":m" CSI "99999999999999999999A" OSC "0;" HANGUL BEL OSC
        "2;t" ST OSC "8;;http://example.com/a;b" ST "link" OSC "8;;" ST OSC "0;a" SUB "b" BEL OSC
        "0;dropped" CAN OSC "0;err\x19"
        "or" BEL OSC "2;\xc3\xa9\x9c" APC "Ga=T,f=100;AAAA" ST APC "Xabc" ST DCS "q#0;2;0;0;0#0!5~-" ST DCS
        "$qm" ST DCS "+q544e" ST DCS "1;2qab\x7f"
        "cd\x9c" ESC "Xsos" ST ESC "(B" ESC "#8" ESC "\x9b"
        "2J"
        "\x19" CSI "1\x19m"
        "a\x9b"
        "b" ESC "\xc3\xa9" CSI "1\n2H"
        "\x7f\x80 tail";
    const auto expected = merged(eventsWhole(corpus));
    ASSERT_GT(expected.size(), 30u);

    EXPECT_EQ(merged(eventsByteByByte(corpus)), expected);
    for (size_t split = 1; split < corpus.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        ASSERT_EQ(merged(eventsOf({corpus.substr(0, split), corpus.substr(split)})), expected);
    }
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> chunks;
        for (size_t at = 0; at < corpus.size();) {
            const size_t size = std::uniform_int_distribution<size_t>(1, 24)(random);
            chunks.push_back(corpus.substr(at, size));
            at += size;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(merged(eventsOf(chunks)), expected);
    }
}

// parseInt reads only leading digits: an empty string, or a non-digit first byte, gives 0.
// 922337203685477570 is the largest value kept, and 922337203685477571 or any longer run of digits
// gives 0.
TEST(EscapeSequenceParser, ParseIntReadsLeadingDigits) {
    const std::pair<const char*, int64_t> cases[] = {
        {"", 0},
        {"12;x", 12},
        {"x12", 0},
        {"007", 7},
        {"922337203685477570", 922337203685477570},
        {"922337203685477571", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(EscapeSequenceParser::parseInt(bytesOf(text)), value) << text;
}

// Each table entry is one byte: the action sits in the high four bits and the next state in the
// low four. Entries are indexed by state * 256 + byte. In oscString every byte tried from 0xA0 up
// is payload, while in csiEntry those bytes are errors. In apcString, every byte from 0x80 to 0x9F
// is payload except 0x9C, which ends the string.
TEST(TransitionTable, PacksActionAndNextStateAndFoldsHighBytes) {
    const TransitionTable& table = EscapeSequenceParser::vt500Table();
    EXPECT_EQ(table.action(ParserState::escape, '['), ParserAction::clear);
    EXPECT_EQ(table.next(ParserState::escape, '['), ParserState::csiEntry);
    EXPECT_EQ(table.table[size_t(ParserState::escape) * 256 + '['],
              uint8_t(ParserAction::clear) << 4 | uint8_t(ParserState::csiEntry));
    for (uint8_t code : {0xA0, 0xC3, 0xFF}) {
        EXPECT_EQ(table.action(ParserState::oscString, code), ParserAction::oscPut);
        EXPECT_EQ(table.action(ParserState::csiEntry, code), ParserAction::error);
    }
    for (uint8_t code = 0x80; code < 0xA0; ++code) {
        EXPECT_EQ(table.action(ParserState::apcString, code),
                  code == 0x9C ? ParserAction::oscEnd : ParserAction::oscPut);
    }
}

// set takes values and optional separators, one per gap. isSubParameter(i) is true when the
// separator before i is ':'. at(i, fallback) returns the fallback for a 0 value or an index past
// the end, and the stored value otherwise. An empty set still holds one 0, so it reads [0]. A set
// of 40 values keeps maxCount of them, and with no separators given each gap reads ';'.
TEST(CsiParams, SetAndDefaults) {
    CsiParams params;
    const int64_t values[] = {38, 2, 0, 20, 30};
    const uint8_t separators[] = {':', ':', ':', ':'};
    params.set(values, separators);
    EXPECT_EQ(describeParams(params), "[38,2,0,20,30] sep=::::");
    EXPECT_TRUE(params.isSubParameter(1));
    EXPECT_EQ(params.at(2, 7), 7); // 0 reads as omitted
    EXPECT_EQ(params.at(9, 7), 7);
    EXPECT_EQ(params.at(3, 7), 20);

    params.set({});
    EXPECT_EQ(describeParams(params), "[0]");
    const std::vector<int64_t> many(40, 1);
    params.set(many);
    EXPECT_EQ(params.size(), CsiParams::maxCount);
    EXPECT_EQ(params.separatorBefore(1), ';');
}
