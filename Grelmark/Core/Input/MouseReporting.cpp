/*
 * Turns pointer events into what the terminal does with them under the mouse modes a program has
 * set. MouseReporting holds the tracking mode, the encoding, the Shift capture and the
 * alternate-scroll switch, changed through setDecMode or the setters and read back for DECRQM.
 * handle chooses, per action, between a report, a consumed event, arrow keys, a viewport scroll or
 * a local event. Reports go through report, which clamps the cell to the screen, and then
 * appendMouseReport, which writes one of the encodings. handle also keeps which presses the
 * program saw, so that their releases and drags follow them, and the last motion position, so that
 * repeated motion is dropped.
 */
#include "Grelmark/Core/Input/MouseReporting.h"

#include <algorithm>
#include <cmath>

namespace grelmark {

namespace {

constexpr bool isSgr(MouseProtocolEncoding encoding) {
    return encoding == MouseProtocolEncoding::sgr || encoding == MouseProtocolEncoding::sgrPixel;
}

// One value of a byte report: value + 32 was added by the caller; values
// past a byte stop at 255.
void appendByte(std::string& out, int value) {
    // Only the top is capped: col 300 gives 333, sent as 255.
    out += char(uint8_t(std::min(value, 255)));
}

// One value of a UTF-8 report: one byte below 128, else the two-byte form,
// which reaches 2047 at most (so the value stops there).
void appendUtf8Value(std::string& out, int value) {
    // Example: 200 gives 0xC0|3 and 0x80|8, that is 0xC3 0x88.
    value = std::clamp(value, 0, 2047);
    if (value < 128) {
        out += char(value);
        return;
    }
    out += char(0xC0 | (value >> 6));
    out += char(0x80 | (value & 0x3F));
}

void appendNumber(std::string& out, int value) {
    out += std::to_string(value);
}

// One bit per MouseButton enumerator (none 1, left 2 … forward 32), so all of them fit the uint8_t
// of reportedPresses_.
int buttonBit(MouseButton button) {
    return 1 << int(button);
}

} // namespace

std::optional<int> mouseButtonCode(MouseButton button) {
    switch (button) {
    case MouseButton::left: return 0;
    case MouseButton::middle: return 1;
    case MouseButton::right: return 2;
    case MouseButton::back: return 128;
    case MouseButton::forward: return 129;
    case MouseButton::none: break;
    }
    // handle treats this empty result as a button no encoding can carry.
    return std::nullopt;
}

int mouseModifierFlags(MouseModifiers modifiers) {
    int flags = 0;
    if (has(modifiers, MouseModifiers::shift)) flags |= mouseflags::shift;
    // Alt is sent as the meta bit; super is never turned into a bit.
    if (has(modifiers, MouseModifiers::alt)) flags |= mouseflags::meta;
    if (has(modifiers, MouseModifiers::control)) flags |= mouseflags::control;
    return flags;
}

void appendMouseReport(std::string& out, MouseProtocolEncoding encoding, int flags, bool release, int col,
                       int row, int pixelX, int pixelY, bool eightBitControls) {
    // Negative cells become 0 here; the upper bound is left to the caller.
    col = std::max(col, 0);
    row = std::max(row, 0);
    // With 8-bit controls the single C1 byte 0x9B stands for ESC [.
    out += eightBitControls ? "\x9b" : "\x1b[";
    // Outside SGR a release names no button: its button bits become 3.
    const int modifierBits = flags & (mouseflags::shift | mouseflags::meta | mouseflags::control);
    // Example: a right release with Control has flags 2|16 = 18, and the legacy value is 3|16 =
    // 19; the motion bit is kept.
    const int legacy = release ? (mouseflags::release | modifierBits | (flags & mouseflags::motion)) : flags;
    switch (encoding) {
    case MouseProtocolEncoding::x10:
        out += 'M';
        appendByte(out, legacy + 32);
        // The 33 makes the 0-based cell 1-based and adds the offset of 32: column 0 is sent as 33.
        appendByte(out, col + 33);
        appendByte(out, row + 33);
        break;
    case MouseProtocolEncoding::utf8:
        out += 'M';
        // The same offsets, but values up to 2047, so cells up to 2014 come through exactly.
        appendUtf8Value(out, legacy + 32);
        appendUtf8Value(out, col + 33);
        appendUtf8Value(out, row + 33);
        break;
    case MouseProtocolEncoding::sgr:
    case MouseProtocolEncoding::sgrPixel:
        out += '<';
        // SGR sends the full flags, so a release still names its button; the final m or M tells
        // the two apart.
        appendNumber(out, flags);
        out += ';';
        // SGR-pixel puts pixels where SGR puts 1-based cells; negative pixels become 0.
        appendNumber(out, encoding == MouseProtocolEncoding::sgr ? col + 1 : std::max(pixelX, 0));
        out += ';';
        appendNumber(out, encoding == MouseProtocolEncoding::sgr ? row + 1 : std::max(pixelY, 0));
        out += release ? 'm' : 'M';
        break;
    case MouseProtocolEncoding::urxvt:
        // Decimal numbers, but with the legacy button value and its 32 offset, and always a final
        // M.
        appendNumber(out, legacy + 32);
        out += ';';
        appendNumber(out, col + 1);
        out += ';';
        appendNumber(out, row + 1);
        out += 'M';
        break;
    }
}

void MouseReporting::setMode(MouseMode mode) {
    mode_ = mode;
    // A mode change forgets every reported press, so releases of presses seen under the old mode
    // are not reported; -1 makes the next motion differ from any real position.
    reportedPresses_ = 0;
    lastMotionCol_ = lastMotionRow_ = lastMotionPixelX_ = lastMotionPixelY_ = -1;
}

bool MouseReporting::setDecMode(int64_t mode, bool on) {
    auto tracking = [&](MouseMode which) { setMode(on ? which : MouseMode::off); };
    auto encoding = [&](MouseProtocolEncoding which) { encoding_ = on ? which : MouseProtocolEncoding::x10; };
    switch (mode) {
    // One mode_ field holds tracking, so setting 1002 replaces an active 1000.
    case 9: tracking(MouseMode::x10); return true;
    case 1000: tracking(MouseMode::vt200); return true;
    case 1002: tracking(MouseMode::buttonEventTracking); return true;
    case 1003: tracking(MouseMode::anyEvent); return true;
    case 1005: encoding(MouseProtocolEncoding::utf8); return true;
    case 1006: encoding(MouseProtocolEncoding::sgr); return true;
    case 1015: encoding(MouseProtocolEncoding::urxvt); return true;
    case 1016: encoding(MouseProtocolEncoding::sgrPixel); return true;
    // The only mode here that leaves press tracking untouched.
    case 1007: alternateScroll_ = on; return true;
    default: return false;
    }
}

int MouseReporting::decModeState(int64_t mode) const {
    auto state = [](bool on) { return on ? 1 : 2; };
    switch (mode) {
    case 9: return state(mode_ == MouseMode::x10);
    case 1000: return state(mode_ == MouseMode::vt200);
    case 1002: return state(mode_ == MouseMode::buttonEventTracking);
    case 1003: return state(mode_ == MouseMode::anyEvent);
    case 1005: return state(encoding_ == MouseProtocolEncoding::utf8);
    case 1006: return state(encoding_ == MouseProtocolEncoding::sgr);
    case 1015: return state(encoding_ == MouseProtocolEncoding::urxvt);
    case 1016: return state(encoding_ == MouseProtocolEncoding::sgrPixel);
    case 1007: return state(alternateScroll_);
    default: return 0;
    }
}

void MouseReporting::reset() {
    // setMode also clears the reported presses and the last motion.
    setMode(MouseMode::off);
    encoding_ = MouseProtocolEncoding::x10;
    shiftCapture_ = false;
    alternateScroll_ = true;
}

bool MouseReporting::reportingAllowed(const MouseEvent& event, const MouseContext& context) const {
    // The user's switch and an off mode win over everything; then Shift is reported only when
    // captured.
    if (!context.allowReporting || mode_ == MouseMode::off) return false;
    return !has(event.modifiers, MouseModifiers::shift) || shiftCapture_;
}

bool MouseReporting::pressReported(MouseButton button) const {
    return (reportedPresses_ & buttonBit(button)) != 0;
}

int MouseReporting::wheelCount(double delta, int rows) {
    const double magnitude = std::fabs(delta);
    // Examples: 1.5 gives 1, 4 gives 3, 8 gives 10, 12 with 50 rows gives 50.
    if (magnitude < 2) return 1;
    if (magnitude < 6) return 3;
    if (magnitude < 10) return 10;
    return std::max(rows, 20);
}

MouseOutcome MouseReporting::report(int flags, bool release, const MouseEvent& event,
                                    const MouseContext& context) const {
    MouseOutcome outcome;
    outcome.kind = MouseOutcome::Kind::report;
    // max(…, 0) keeps the range valid when the context has no columns or rows.
    const int col = std::clamp(event.col, 0, std::max(context.cols - 1, 0));
    const int row = std::clamp(event.row, 0, std::max(context.rows - 1, 0));
    appendMouseReport(outcome.bytes, encoding_, flags, release, col, row, event.pixelX, event.pixelY,
                      context.eightBitControls);
    return outcome;
}

MouseOutcome MouseReporting::handle(const MouseEvent& event, const MouseContext& context) {
    const bool allowed = reportingAllowed(event, context);
    // Mode 9 reports presses without modifier bits.
    const bool withModifiers = mode_ != MouseMode::x10;
    const int modifiers = withModifiers ? mouseModifierFlags(event.modifiers) : 0;
    const auto code = mouseButtonCode(event.button);
    // Back and forward have numbers only SGR can carry.
    const bool encodable = code && (*code < 128 || isSgr(encoding_));

    switch (event.action) {
    case MouseAction::press: {
        if (!allowed) return {};
        // Consumed rather than local, so the view does not start a selection for a button it
        // cannot report.
        if (!encodable) return {MouseOutcome::Kind::consumed, {}, 0};
        // Mode 9 sends no releases, so its presses are not recorded and their releases fall into
        // the branch below.
        if (mode_ != MouseMode::x10) reportedPresses_ |= uint8_t(buttonBit(event.button));
        return report(*code | modifiers, false, event, context);
    }
    case MouseAction::release: {
        // The program gets the release of every press it saw, whatever the
        // switch, Shift or a link under the pointer say now.
        if (!pressReported(event.button))
            return allowed ? MouseOutcome{MouseOutcome::Kind::consumed, {}, 0} : MouseOutcome{};
        // *code has a value here, because only encodable presses set a bit.
        reportedPresses_ &= uint8_t(~buttonBit(event.button));
        return report(*code | modifiers, true, event, context);
    }
    case MouseAction::motion: {
        const bool held = event.button != MouseButton::none;
        // A drag that started as a selection stays one.
        if (held && !pressReported(event.button)) return {};
        if (!allowed) return {};
        // vt200 wants no motion and buttonEventTracking only drags; that motion is consumed, not
        // handled locally.
        const bool wanted = mode_ == MouseMode::anyEvent || (mode_ == MouseMode::buttonEventTracking && held);
        if (!wanted) return {MouseOutcome::Kind::consumed, {}, 0};
        const int col = std::clamp(event.col, 0, std::max(context.cols - 1, 0));
        const int row = std::clamp(event.row, 0, std::max(context.rows - 1, 0));
        const bool pixels = encoding_ == MouseProtocolEncoding::sgrPixel;
        // SGR-pixel compares pixels, the other encodings compare clamped cells.
        const bool same = pixels ? (event.pixelX == lastMotionPixelX_ && event.pixelY == lastMotionPixelY_)
                                 : (col == lastMotionCol_ && row == lastMotionRow_);
        if (same) return {MouseOutcome::Kind::consumed, {}, 0};
        // All four are stored, so a later change of encoding compares against current values.
        lastMotionCol_ = col;
        lastMotionRow_ = row;
        lastMotionPixelX_ = event.pixelX;
        lastMotionPixelY_ = event.pixelY;
        // Motion with no button, or with a button the encoding cannot carry, sends 3: left held
        // with Shift gives 0|32|4 = 36, no button gives 35.
        const int button = held && encodable ? *code : mouseflags::release;
        return report(button | mouseflags::motion | modifiers, false, event, context);
    }
    case MouseAction::wheel: {
        // When both deltas are set, only the vertical one counts.
        const bool vertical = event.wheelDeltaY != 0;
        const double delta = vertical ? event.wheelDeltaY : event.wheelDeltaX;
        if (delta == 0) return {MouseOutcome::Kind::consumed, {}, 0};
        const int count = wheelCount(delta, context.rows);
        // Presses only (mode 9) has no wheel: the wheel then scrolls as without tracking.
        if (allowed && mode_ != MouseMode::x10) {
            const int button = vertical ? (delta > 0 ? mouseflags::wheelUp : mouseflags::wheelDown)
                                        : (delta > 0 ? mouseflags::wheelRight : mouseflags::wheelLeft);
            MouseOutcome outcome = report(button | modifiers, false, event, context);
            // The same report is repeated count times: a delta of 4 sends it three times.
            const std::string one = outcome.bytes;
            for (int i = 1; i < count; ++i)
                outcome.bytes += one;
            return outcome;
        }
        // Horizontal wheel movement neither sends keys nor scrolls the viewport.
        if (!vertical) return {MouseOutcome::Kind::consumed, {}, 0};
        if (context.alternateScreen) {
            if (!alternateScroll_) return {MouseOutcome::Kind::consumed, {}, 0};
            // Up for a positive delta, in the SS3 form when application cursor keys are on.
            const char* arrow = context.applicationCursor ? (delta > 0 ? "\x1bOA" : "\x1bOB")
                                                          : (delta > 0 ? "\x1b[A" : "\x1b[B");
            MouseOutcome outcome{MouseOutcome::Kind::keys, {}, 0};
            for (int i = 0; i < count; ++i)
                outcome.bytes += arrow;
            return outcome;
        }
        // Towards older rows is negative: a delta of 4 scrolls by -3.
        return {MouseOutcome::Kind::scroll, {}, delta > 0 ? -count : count};
    }
    }
    // Reached only for an action outside the enumerators; the event stays local.
    return {};
}

} // namespace grelmark
