// Mouse reports: literal byte tables for the cases people get wrong, and a
// sweep over every mode, encoding, button, modifier and action whose reports
// are read back by a decoder written from the protocol's definition.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include "Grelmark/Core/Input/MouseReporting.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace grelmark;
using grelmark::testing::TestTerminal;
using Kind = MouseOutcome::Kind;
using Enc = MouseProtocolEncoding;
using Mods = MouseModifiers;

namespace {

// Unlike the keyboard tests, non-printing bytes show as uppercase hex without padding. The
// expected bytes pass through the same function, so both sides compare alike.
std::string shown(const std::string& bytes) {
    std::ostringstream out;
    for (unsigned char b : bytes) {
        if (b == 0x1b)
            out << "ESC";
        else if (b < 0x20 || b >= 0x7f)
            out << "\\x" << std::hex << std::uppercase << int(b) << std::dec;
        else
            out << char(b);
    }
    return out.str();
}

// Sets the mode and encoding on a fresh reporter and leaves its other settings as constructed.
MouseReporting reporter(MouseMode mode, Enc encoding) {
    MouseReporting r;
    r.setMode(mode);
    r.setEncoding(encoding);
    return r;
}

// ---- Literal tables ----

struct ByteCase {
    const char* name;
    MouseMode mode;
    Enc encoding;
    // A release is reported only after its press was reported, so release and drag cases list that
    // press here.
    std::vector<MouseEvent> before; // events sent first, their outcome ignored
    MouseEvent event;
    std::string bytes;
};

// Each ByteCase becomes one test, named after its name field.
class MouseBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(MouseBytes, Encode) {
    const ByteCase& c = GetParam();
    MouseReporting r = reporter(c.mode, c.encoding);
    MouseContext context;
    // The large screen keeps the clamp to the screen from moving the coordinates under test, such
    // as column 3000.
    context.cols = 4000;
    context.rows = 4000;
    for (const MouseEvent& e : c.before)
        r.handle(e, context);
    EXPECT_EQ(shown(r.handle(c.event, context).bytes), shown(c.bytes));
}

// Presses at cell 0,0, shared by several cases as the press that comes before a release or drag.
const MouseEvent leftPress = MouseEvent::press(MouseButton::left, 0, 0);
const MouseEvent rightPress = MouseEvent::press(MouseButton::right, 0, 0);
const MouseEvent middlePress = MouseEvent::press(MouseButton::middle, 0, 0);

// Flags add 4 for Shift, 8 for Alt, 16 for Ctrl, 32 for motion and 64 for the wheel, so a hover
// with Alt is 3 + 32 + 8 = 43. X10 and UTF-8 add 32 to the flags and to the 1-based coordinates: a
// right press at 0,0 is 34, 33, 33, and column 100 gives 133, which takes two bytes in UTF-8.
// Urxvt adds 32 only to the flags and writes decimal coordinates. A release in these forms is 3,
// so Ctrl+middle gives 32 + 3 + 16 = 51. A wheel delta of 3 gives three reports.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseBytes,
    ::testing::Values(
        ByteCase{"SgrControlLeftPress",
                 MouseMode::vt200,
                 Enc::sgr,
                 {},
                 MouseEvent::press(MouseButton::left, 0, 0, Mods::control),
                 "\x1b[<16;1;1M"},
        ByteCase{"SgrControlLeftRelease",
                 MouseMode::vt200,
                 Enc::sgr,
                 {MouseEvent::press(MouseButton::left, 0, 0, Mods::control)},
                 MouseEvent::release(MouseButton::left, 0, 0, Mods::control),
                 "\x1b[<16;1;1m"},
        // Right is 2 and middle is 1; an SGR release names its button.
        ByteCase{"SgrRightPress", MouseMode::vt200, Enc::sgr, {}, rightPress, "\x1b[<2;1;1M"},
        ByteCase{"SgrRightRelease",
                 MouseMode::vt200,
                 Enc::sgr,
                 {rightPress},
                 MouseEvent::release(MouseButton::right, 4, 2),
                 "\x1b[<2;5;3m"},
        ByteCase{"SgrMiddlePress", MouseMode::vt200, Enc::sgr, {}, middlePress, "\x1b[<1;1;1M"},
        ByteCase{"X10RightPress", MouseMode::vt200, Enc::x10, {}, rightPress, "\x1b[M\"!!"},
        ByteCase{"X10RightRelease",
                 MouseMode::vt200,
                 Enc::x10,
                 {rightPress},
                 MouseEvent::release(MouseButton::right, 0, 0),
                 "\x1b[M#!!"},
        ByteCase{"X10ShiftAltRelease",
                 MouseMode::vt200,
                 Enc::x10,
                 {MouseEvent::press(MouseButton::left, 0, 0, Mods::alt)},
                 MouseEvent::release(MouseButton::left, 0, 0, Mods::alt),
                 "\x1b[M+!!"},
        ByteCase{"SgrBackPress",
                 MouseMode::vt200,
                 Enc::sgr,
                 {},
                 MouseEvent::press(MouseButton::back, 1, 1),
                 "\x1b[<128;2;2M"},
        ByteCase{"SgrForwardRelease",
                 MouseMode::vt200,
                 Enc::sgr,
                 {MouseEvent::press(MouseButton::forward, 1, 1)},
                 MouseEvent::release(MouseButton::forward, 1, 1),
                 "\x1b[<129;2;2m"},
        ByteCase{"BackOutsideSgrIsNothing",
                 MouseMode::vt200,
                 Enc::x10,
                 {},
                 MouseEvent::press(MouseButton::back, 1, 1),
                 ""},
        ByteCase{"X10ColumnPastAByte",
                 MouseMode::vt200,
                 Enc::x10,
                 {},
                 MouseEvent::press(MouseButton::left, 300, 0),
                 std::string("\x1b[M !").insert(4, 1, char(0xFF))},
        ByteCase{"Utf8Column100",
                 MouseMode::vt200,
                 Enc::utf8,
                 {},
                 MouseEvent::press(MouseButton::left, 100, 0),
                 "\x1b[M \xC2\x85!"},
        // 94 + 33 = 127: still one byte.
        ByteCase{"Utf8Value127",
                 MouseMode::vt200,
                 Enc::utf8,
                 {},
                 MouseEvent::press(MouseButton::left, 94, 0),
                 "\x1b[M \x7F!"},
        ByteCase{"Utf8Value128",
                 MouseMode::vt200,
                 Enc::utf8,
                 {},
                 MouseEvent::press(MouseButton::left, 95, 0),
                 "\x1b[M \xC2\x80!"},
        ByteCase{"Utf8LastColumn",
                 MouseMode::vt200,
                 Enc::utf8,
                 {},
                 MouseEvent::press(MouseButton::left, 2014, 0),
                 "\x1b[M \xDF\xBF!"},
        // Past the last encodable column the value stops at 2047, never 0.
        ByteCase{"Utf8PastLastColumn",
                 MouseMode::vt200,
                 Enc::utf8,
                 {},
                 MouseEvent::press(MouseButton::left, 3000, 2015),
                 "\x1b[M \xDF\xBF\xDF\xBF"},
        ByteCase{"UrxvtPress",
                 MouseMode::vt200,
                 Enc::urxvt,
                 {},
                 MouseEvent::press(MouseButton::left, 299, 9),
                 "\x1b[32;300;10M"},
        ByteCase{"UrxvtRelease",
                 MouseMode::vt200,
                 Enc::urxvt,
                 {middlePress},
                 MouseEvent::release(MouseButton::middle, 0, 0, Mods::control),
                 "\x1b[51;1;1M"},
        ByteCase{"SgrPixelPress",
                 MouseMode::vt200,
                 Enc::sgrPixel,
                 {},
                 MouseEvent::press(MouseButton::left, 3, 1).at(35, 20),
                 "\x1b[<0;35;20M"},
        ByteCase{"SgrPixelMotion",
                 MouseMode::anyEvent,
                 Enc::sgrPixel,
                 {},
                 MouseEvent::motion(MouseButton::none, 3, 1, Mods::alt).at(36, 21),
                 "\x1b[<43;36;21M"},
        // Presses only: no modifiers, no release, no motion, no wheel.
        ByteCase{"X10ModePressWithoutModifiers",
                 MouseMode::x10,
                 Enc::x10,
                 {},
                 MouseEvent::press(MouseButton::left, 0, 0, Mods::control | Mods::alt),
                 "\x1b[M !!"},
        ByteCase{"X10ModeNoRelease",
                 MouseMode::x10,
                 Enc::x10,
                 {leftPress},
                 MouseEvent::release(MouseButton::left, 0, 0),
                 ""},
        ByteCase{"X10ModeNoMotion",
                 MouseMode::x10,
                 Enc::sgr,
                 {leftPress},
                 MouseEvent::motion(MouseButton::left, 5, 0),
                 ""},
        ByteCase{"ButtonDrag",
                 MouseMode::buttonEventTracking,
                 Enc::sgr,
                 {rightPress},
                 MouseEvent::motion(MouseButton::right, 5, 0),
                 "\x1b[<34;6;1M"},
        ByteCase{"ButtonModeHoverIsNothing",
                 MouseMode::buttonEventTracking,
                 Enc::sgr,
                 {},
                 MouseEvent::motion(MouseButton::none, 5, 0),
                 ""},
        ByteCase{"AnyHover",
                 MouseMode::anyEvent,
                 Enc::x10,
                 {},
                 MouseEvent::motion(MouseButton::none, 5, 0),
                 "\x1b[MC&!"},
        ByteCase{"WheelUpSgr", MouseMode::vt200, Enc::sgr, {}, MouseEvent::wheel(1, 2, 3), "\x1b[<64;3;4M"},
        ByteCase{"WheelDownShiftCtrl",
                 MouseMode::vt200,
                 Enc::sgr,
                 {},
                 MouseEvent::wheel(-1, 2, 3, Mods::control),
                 "\x1b[<81;3;4M"},
        ByteCase{"WheelThreeLines",
                 MouseMode::anyEvent,
                 Enc::x10,
                 {},
                 MouseEvent::wheel(3, 0, 0),
                 "\x1b[M`!!\x1b[M`!!\x1b[M`!!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Horizontal wheel reports use 66 for left and 67 for right. With a default context, cell 0,0
// still reads 1;1.
TEST(MouseReporting, HorizontalWheelReportsLeftAndRight) {
    MouseReporting r = reporter(MouseMode::vt200, Enc::sgr);
    MouseEvent right = MouseEvent::wheel(0, 0, 0);
    right.wheelDeltaX = 1;
    EXPECT_EQ(r.handle(right, {}).bytes, "\x1b[<67;1;1M");
    right.wheelDeltaX = -1;
    EXPECT_EQ(r.handle(right, {}).bytes, "\x1b[<66;1;1M");
}

// ---- The sweep, read back through a decoder of the protocol ----

struct Decoded {
    // Flags hold the value without the 32 offset that the X10, UTF-8 and urxvt forms add.
    int flags = 0;
    int col = 0; // 1-based, or pixels for SGR-pixel
    int row = 0;
    bool release = false;
};

// Reads one value of at most two bytes, enough for 2047, where the UTF-8 encoding stops. It
// advances i past what it read, and it rejects a longer lead byte or a bad continuation.
std::optional<int> utf8Value(const std::string& s, size_t& i) {
    if (i >= s.size()) return std::nullopt;
    const auto b = uint8_t(s[i++]);
    if (b < 0x80) return b;
    if ((b & 0xE0) != 0xC0 || i >= s.size()) return std::nullopt;
    const auto c = uint8_t(s[i++]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    return ((b & 0x1F) << 6) | (c & 0x3F);
}

std::optional<Decoded> decode(Enc encoding, const std::string& s) {
    // Anything that does not start with ESC [ is not a report.
    if (s.rfind("\x1b[", 0) != 0) return std::nullopt;
    Decoded d;
    if (encoding == Enc::x10 || encoding == Enc::utf8) {
        // The X10 and UTF-8 forms are ESC [ M followed by three values, each 32 above its meaning;
        // leftover bytes make the decode fail.
        if (s.size() < 6 || s[2] != 'M') return std::nullopt;
        size_t i = 3;
        int v[3];
        for (int& value : v) {
            if (encoding == Enc::x10) {
                if (i >= s.size()) return std::nullopt;
                value = uint8_t(s[i++]);
            } else {
                auto u = utf8Value(s, i);
                if (!u) return std::nullopt;
                value = *u;
            }
        }
        if (i != s.size()) return std::nullopt;
        d.flags = v[0] - 32;
        d.col = v[1] - 32;
        d.row = v[2] - 32;
        // These forms name no button on release and send 3 instead. A wheel code also has its low
        // bits set, so the 64 bit tells them apart: 67 is a wheel and 3 is a release.
        d.release = (d.flags & 3) == 3 && !(d.flags & 64);
        return d;
    }
    // SGR and SGR-pixel start with ESC [ < and end in M for a press or m for a release. Urxvt has
    // no < and, like X10, adds 32 to the flags and marks a release with 3.
    const bool sgr = encoding != Enc::urxvt;
    std::istringstream in(s.substr(sgr ? 3 : 2));
    char semi1 = 0, semi2 = 0, final = 0;
    if (sgr && s[2] != '<') return std::nullopt;
    in >> d.flags >> semi1 >> d.col >> semi2 >> d.row >> final;
    if (!in || semi1 != ';' || semi2 != ';') return std::nullopt;
    if (sgr) {
        if (final != 'M' && final != 'm') return std::nullopt;
        d.release = final == 'm';
    } else {
        if (final != 'M') return std::nullopt;
        d.flags -= 32;
        d.release = (d.flags & 3) == 3 && !(d.flags & 64);
    }
    return d;
}

// The button part of the flags. Any other button, including none for a hover, reads 3.
int protocolCode(MouseButton b) {
    switch (b) {
    case MouseButton::left: return 0;
    case MouseButton::middle: return 1;
    case MouseButton::right: return 2;
    case MouseButton::back: return 128;
    case MouseButton::forward: return 129;
    default: return 3;
    }
}

// What a coordinate reads back as (1-based) in each encoding.
int expectedCoordinate(Enc encoding, int zeroBased) {
    // Before the 32 is removed, X10 values stop at byte 255 and UTF-8 values at 2047: column 300
    // gives min(333, 255) - 32 = 223 in X10 and 301 in UTF-8.
    switch (encoding) {
    case Enc::x10: return std::min(zeroBased + 33, 255) - 32;
    case Enc::utf8: return std::min(zeroBased + 33, 2047) - 32;
    default: return zeroBased + 1;
    }
}

TEST(MouseReporting, EveryModeEncodingButtonAndModifierReadsBack) {
    const MouseMode modes[] = {MouseMode::off, MouseMode::x10, MouseMode::vt200,
                               MouseMode::buttonEventTracking, MouseMode::anyEvent};
    const Enc encodings[] = {Enc::x10, Enc::utf8, Enc::sgr, Enc::urxvt, Enc::sgrPixel};
    const MouseButton buttons[] = {MouseButton::left, MouseButton::middle, MouseButton::right,
                                   MouseButton::back, MouseButton::forward};
    // The places sit on the edges of the encodings. 93 and 94 give 126 and 127, the last one-byte
    // values; 221 and 222 give 254 and 255; 300 goes past a byte; and 2014 and 2015 give 2047 and
    // 2048, where UTF-8 stops.
    const std::pair<int, int> places[] = {{0, 0}, {93, 5}, {94, 94}, {221, 222}, {300, 40}, {2014, 2015}};
    int checked = 0;
    for (MouseMode mode : modes)
        for (Enc encoding : encodings)
            for (MouseButton button : buttons)
                for (int m = 0; m < 8; ++m)
                    for (auto [col, row] : places) {
                        const auto mods = MouseModifiers(m);
                        const bool shift = has(mods, Mods::shift);
                        const bool sgr = encoding == Enc::sgr || encoding == Enc::sgrPixel;
                        const bool encodable = protocolCode(button) < 128 || sgr;
                        // X10 mode reports presses only and without modifiers, so its expected
                        // modifier bits are zero.
                        const int modBits = mode == MouseMode::x10
                                                ? 0
                                                : (shift ? 4 : 0) | (has(mods, Mods::alt) ? 8 : 0) |
                                                      (has(mods, Mods::control) ? 16 : 0);
                        SCOPED_TRACE(::testing::Message()
                                     << "mode " << int(mode) << " enc " << int(encoding) << " button "
                                     << int(button) << " mods " << m << " at " << col << "," << row);
                        MouseReporting r = reporter(mode, encoding);
                        MouseContext context;
                        // The screen is larger than every place, so no coordinate is clamped to
                        // it.
                        context.cols = context.rows = 3000;
                        // Pixel positions differ from the cell numbers, so an SGR-pixel report
                        // that gives the cell instead of the pixel fails the check.
                        auto at = [&](MouseEvent e) { return e.at(col * 10 + 3, row * 20 + 7); };
                        // Shift bypasses reporting (nothing captured it).
                        const bool reports = mode != MouseMode::off && !shift;
                        // Where a report is expected, it decodes the bytes and compares the flags,
                        // the release flag and the coordinates. Where none is expected, the
                        // outcome may be anything but a report.
                        auto check = [&](const MouseOutcome& out, bool expected, int flags, bool release) {
                            if (!expected) {
                                EXPECT_NE(out.kind, Kind::report) << shown(out.bytes);
                                return;
                            }
                            ASSERT_EQ(out.kind, Kind::report);
                            auto d = decode(encoding, out.bytes);
                            ASSERT_TRUE(d) << shown(out.bytes);
                            EXPECT_EQ(d->flags, flags) << shown(out.bytes);
                            EXPECT_EQ(d->release, release) << shown(out.bytes);
                            if (encoding == Enc::sgrPixel) {
                                EXPECT_EQ(d->col, col * 10 + 3);
                                EXPECT_EQ(d->row, row * 20 + 7);
                            } else {
                                EXPECT_EQ(d->col, expectedCoordinate(encoding, col));
                                EXPECT_EQ(d->row, expectedCoordinate(encoding, row));
                            }
                            ++checked;
                        };
                        const int code = protocolCode(button);
                        // Back and forward have codes 128 and 129, which only the SGR forms can
                        // report.
                        const bool pressSent = reports && encodable;
                        check(r.handle(at(MouseEvent::press(button, col, row, mods)), context), pressSent,
                              code | modBits, false);
                        // A motion with the button held is reported, with 32 added, only in the
                        // two modes that report drags, and only after the press went out.
                        const bool dragSent = pressSent && (mode == MouseMode::buttonEventTracking ||
                                                            mode == MouseMode::anyEvent);
                        check(r.handle(at(MouseEvent::motion(button, col, row, mods)), context), dragSent,
                              code | 32 | modBits, false);
                        // A release follows its reported press in every mode except X10. SGR names
                        // the button and ends in m, while the other forms send 3.
                        const bool releaseSent = pressSent && mode != MouseMode::x10;
                        check(r.handle(at(MouseEvent::release(button, col, row, mods)), context), releaseSent,
                              sgr ? (code | modBits) : (3 | modBits), true);
                        // A fresh reporter holds no button, so this motion is a hover, reported
                        // only in any-event mode as 3 + 32. The decoder reads that 3 as a release
                        // in the non-SGR forms, so a release is expected there.
                        MouseReporting hover = reporter(mode, encoding);
                        check(
                            hover.handle(at(MouseEvent::motion(MouseButton::none, col, row, mods)), context),
                            reports && mode == MouseMode::anyEvent, 3 | 32 | modBits, !sgr);
                        for (double delta : {1.0, -1.0}) {
                            // Wheel codes are 64 for up and 65 for down. When no report is sent,
                            // on the main screen, the wheel scrolls the view instead.
                            const bool wheelSent = reports && mode != MouseMode::x10;
                            const MouseOutcome out =
                                r.handle(at(MouseEvent::wheel(delta, col, row, mods)), context);
                            check(out, wheelSent, (delta > 0 ? 64 : 65) | modBits, false);
                            if (!wheelSent) {
                                EXPECT_EQ(out.kind, Kind::scroll);
                            }
                        }
                    }
    // Fails if the sweep checked too few reports, such as when every case expected none.
    EXPECT_GT(checked, 1000);
}

// ---- The rules around the reports ----

TEST(MouseReporting, ShiftAndTheSwitchBypassPressesAndMotion) {
    MouseReporting r = reporter(MouseMode::anyEvent, Enc::sgr);
    MouseContext context;
    // While the program does not capture Shift, Shift presses and motion, with or without a
    // button, stay with the view.
    EXPECT_EQ(r.handle(MouseEvent::press(MouseButton::left, 1, 1, Mods::shift), context).kind, Kind::local);
    EXPECT_EQ(r.handle(MouseEvent::motion(MouseButton::left, 2, 1, Mods::shift), context).kind, Kind::local);
    EXPECT_EQ(r.handle(MouseEvent::motion(MouseButton::none, 3, 1, Mods::shift), context).kind, Kind::local);
    // With allowReporting false, even unmodified events stay with the view.
    context.allowReporting = false;
    EXPECT_EQ(r.handle(MouseEvent::motion(MouseButton::none, 4, 1), context).kind, Kind::local);
    EXPECT_EQ(r.handle(MouseEvent::press(MouseButton::left, 1, 1), context).kind, Kind::local);
    // Once the program captures Shift, it is reported like any modifier.
    r.setShiftCapture(true);
    context.allowReporting = true;
    // Shift is then 4 in the flags: left 0 + 4.
    EXPECT_EQ(r.handle(MouseEvent::press(MouseButton::left, 1, 1, Mods::shift), context).bytes,
              "\x1b[<4;2;2M");
}

TEST(MouseReporting, APressTheProgramSawAlwaysGetsItsRelease) {
    MouseReporting r = reporter(MouseMode::vt200, Enc::sgr);
    MouseContext context;
    ASSERT_EQ(r.handle(MouseEvent::press(MouseButton::left, 1, 1, Mods::control), context).kind,
              Kind::report);
    // The reporter records each press it reported, so the matching release goes out whatever the
    // context says later.
    EXPECT_TRUE(r.pressReported(MouseButton::left));
    // The view opens a link on this click, and Shift went down meanwhile:
    // the release is still the program's.
    context.allowReporting = false;
    // The release is reported despite allowReporting being false and Shift being held. It carries
    // the modifiers at release time: Shift's 4, not the Ctrl 16 of the press.
    EXPECT_EQ(r.handle(MouseEvent::release(MouseButton::left, 1, 1, Mods::shift), context).bytes,
              "\x1b[<4;2;2m");
    // Sending the release clears that record.
    EXPECT_FALSE(r.pressReported(MouseButton::left));
    // A release whose press was the user's own (a Shift selection) is not reported.
    context.allowReporting = true;
    r.handle(MouseEvent::press(MouseButton::left, 1, 1, Mods::shift), context);
    // The Shift press stayed local, so its release comes back as consumed rather than as a report.
    EXPECT_EQ(r.handle(MouseEvent::release(MouseButton::left, 1, 1), context).kind, Kind::consumed);
}

TEST(MouseReporting, MotionIsReportedOncePerCellAndClampedToTheScreen) {
    MouseReporting r = reporter(MouseMode::anyEvent, Enc::sgr);
    MouseContext context;
    context.cols = 80;
    context.rows = 24;
    // Row 40 lies below the 24 rows, so it is clamped to the last row, reported 1-based as 24. The
    // 35 is 3 + 32 for a hover.
    EXPECT_EQ(r.handle(MouseEvent::motion(MouseButton::none, 3, 40), context).bytes, "\x1b[<35;4;24M");
    // Row 41 clamps to the same cell, so it is consumed without a second report.
    EXPECT_EQ(r.handle(MouseEvent::motion(MouseButton::none, 3, 41), context).kind, Kind::consumed);
    // Negative positions clamp to the first cell.
    EXPECT_EQ(r.handle(MouseEvent::motion(MouseButton::none, -5, -2), context).bytes, "\x1b[<35;1;1M");
}

TEST(MouseReporting, WheelWithoutReportingScrollsOrSendsArrows) {
    MouseReporting r;
    MouseContext context;
    context.rows = 24;
    // With no reporting and on the main screen, the wheel scrolls the view in the opposite sign to
    // the delta: 7 gives -10 rows, and -12 gives 24 with 24 rows.
    auto outcome = r.handle(MouseEvent::wheel(7, 0, 0), context);
    EXPECT_EQ(outcome.kind, Kind::scroll);
    EXPECT_EQ(outcome.scrollRows, -10);
    EXPECT_EQ(r.handle(MouseEvent::wheel(-12, 0, 0), context).scrollRows, 24);
    context.alternateScreen = true;
    // On the alternate screen the wheel becomes arrow keys: ten up-arrows for the same delta of 7.
    outcome = r.handle(MouseEvent::wheel(7, 0, 0), context);
    EXPECT_EQ(outcome.kind, Kind::keys);
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "\x1b[A";
    EXPECT_EQ(outcome.bytes, ten);
    context.applicationCursor = true;
    // Application cursor mode turns the arrows into the ESC O form: one down-arrow for -1.
    EXPECT_EQ(r.handle(MouseEvent::wheel(-1, 0, 0), context).bytes, "\x1bOB");
    r.setAlternateScroll(false);
    // With alternate scroll off, the wheel on the alternate screen only comes back as consumed.
    EXPECT_EQ(r.handle(MouseEvent::wheel(-1, 0, 0), context).kind, Kind::consumed);
    // Shift bypasses a program's wheel reports too.
    r.setMode(MouseMode::vt200);
    context.alternateScreen = false;
    EXPECT_EQ(r.handle(MouseEvent::wheel(1, 0, 0, Mods::shift), context).kind, Kind::scroll);
}

TEST(MouseReporting, ModesFromTheProgram) {
    TestTerminal t;
    Terminal& term = t.terminal;
    // 1003 selects any-event tracking and 1016 the SGR-pixel encoding; alternate scroll is on at
    // this point.
    t.feed("\x1b[?1003h\x1b[?1016h");
    EXPECT_EQ(term.mouseMode(), MouseMode::anyEvent);
    EXPECT_EQ(term.mouseReporting().encoding(), Enc::sgrPixel);
    EXPECT_TRUE(term.mouseReporting().alternateScroll());
    // Mode 1007 is reset, then it is queried with $p together with 1003 and 9.
    t.feed("\x1b[?1007l\x1b[?1007$p\x1b[?1003$p\x1b[?9$p");
    EXPECT_FALSE(term.mouseReporting().alternateScroll());
    // Each reply gives 1 for a set mode and 2 for a reset one: 1007 was just reset, 1003 is set,
    // and 9 reads 2 while any-event tracking is in force.
    EXPECT_EQ(t.delegate.replies, "\x1b[?1007;2$y\x1b[?1003;1$y\x1b[?9;2$y");
    // CSI > 1 s turns Shift capture on.
    t.feed("\x1b[>1s");
    EXPECT_TRUE(term.mouseReporting().shiftCapture());
    // ESC c turns off mouse reporting and Shift capture.
    t.feed("\x1b"
           "c");
    EXPECT_EQ(term.mouseMode(), MouseMode::off);
    EXPECT_FALSE(term.mouseReporting().shiftCapture());
}

} // namespace
