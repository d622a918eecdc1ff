#pragma once
// Mouse reporting: the modes a program sets (which events it wants, how they
// are encoded, whether the wheel becomes arrow keys on the alternate screen)
// and what one pointer event turns into under them: a report for the
// program, arrow keys, a scroll of the viewport, or nothing for the program
// (the view then selects text or opens links).
//
// Button numbers follow the protocol: left 0, middle 1, right 2, wheel up /
// down / left / right 64-67, back and forward 128 and 129 (only SGR can
// carry those).  Shift adds 4, Alt 8, Control 16, motion 32.

#include "Grelmark/Core/Input/MouseEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grelmark {

// Which events are reported: presses only (9), presses and releases (1000),
// also motion while a button is held (1002), all motion (1003).
enum class MouseMode : uint8_t { off, x10, vt200, buttonEventTracking, anyEvent };
// How reports are encoded: bytes (default), UTF-8 (1005), SGR (1006),
// decimal (1015), SGR with pixels (1016).
enum class MouseProtocolEncoding : uint8_t { x10, utf8, sgr, urxvt, sgrPixel };

namespace mouseflags {
constexpr int shift = 4;
constexpr int meta = 8;
constexpr int control = 16;
constexpr int motion = 32;
constexpr int release = 3; // the button bits of a release outside SGR
constexpr int wheelUp = 64;
constexpr int wheelDown = 65;
constexpr int wheelLeft = 66;
constexpr int wheelRight = 67;
} // namespace mouseflags

// The protocol number of a button; none for MouseButton::none.
std::optional<int> mouseButtonCode(MouseButton button);
// Shift, Alt and Control as report bits.
int mouseModifierFlags(MouseModifiers modifiers);

// Appends one report.  `flags` is the button code plus modifier and motion
// bits; for a release it names the released button (SGR sends it with the
// final `m`, the other encodings send 3 in its place).  `col` and `row` are
// 0-based viewport cells, `pixelX` and `pixelY` are used by SGR-pixel only.
void appendMouseReport(std::string& out, MouseProtocolEncoding encoding, int flags, bool release, int col,
                       int row, int pixelX, int pixelY, bool eightBitControls = false);

// What the view knows that the reporting rules need.
struct MouseContext {
    // The user's switch: when off, nothing is reported.
    bool allowReporting = true;
    bool alternateScreen = false;
    bool applicationCursor = false;
    bool eightBitControls = false;
    int cols = 80;
    int rows = 24;
};

struct MouseOutcome {
    enum class Kind : uint8_t {
        local,    // not for the program: the view selects, scrolls or opens links
        report,   // `bytes` go to the program as a mouse report
        consumed, // the program owns the pointer but wants no report of this event
        keys,     // `bytes` go to the program as typed keys (the wheel on the alternate screen)
        scroll,   // the viewport scrolls by `scrollRows` (negative: towards older rows)
    };
    Kind kind = Kind::local;
    std::string bytes;
    int scrollRows = 0;
};

class MouseReporting {
public:
    MouseMode mode() const { return mode_; }
    MouseProtocolEncoding encoding() const { return encoding_; }
    // XTSHIFTESCAPE: when set, a held Shift is reported instead of bypassing reporting.
    bool shiftCapture() const { return shiftCapture_; }
    bool alternateScroll() const { return alternateScroll_; }

    void setMode(MouseMode mode);
    void setEncoding(MouseProtocolEncoding encoding) { encoding_ = encoding; }
    void setShiftCapture(bool on) { shiftCapture_ = on; }
    void setAlternateScroll(bool on) { alternateScroll_ = on; }

    // DECSET / DECRST of a private mode; false when `mode` is not a mouse mode.
    // Resetting any tracking mode turns tracking off; resetting any encoding
    // goes back to bytes.
    bool setDecMode(int64_t mode, bool on);
    // The DECRQM answer (1 set, 2 reset), or 0 when `mode` is not a mouse mode.
    int decModeState(int64_t mode) const;
    // Power-on state: no tracking, byte encoding, no Shift capture, wheel as arrows.
    void reset();

    bool tracking() const { return mode_ != MouseMode::off; }
    // Whether the event goes to the program at all under the user's switch and
    // the Shift rule (Shift held bypasses reporting unless the program captured it).
    bool reportingAllowed(const MouseEvent& event, const MouseContext& context) const;

    // Turns a pointer event into what the terminal does with it.  Keeps the
    // presses the program saw, so that their releases always reach it.
    MouseOutcome handle(const MouseEvent& event, const MouseContext& context);

    // Whether the program saw the press of `button` and has not seen its release.
    bool pressReported(MouseButton button) const;

    // Reports (or arrow keys, or rows) per wheel event for a delta in lines:
    // below 2 one, below 6 three, below 10 ten, else max(rows, 20).
    static int wheelCount(double delta, int rows);

private:
    MouseOutcome report(int flags, bool release, const MouseEvent& event, const MouseContext& context) const;

    MouseMode mode_ = MouseMode::off;
    MouseProtocolEncoding encoding_ = MouseProtocolEncoding::x10;
    bool shiftCapture_ = false;
    bool alternateScroll_ = true;
    uint8_t reportedPresses_ = 0; // a bit per MouseButton
    // The last motion reported, so that motion within one cell (one pixel
    // for SGR-pixel) is not sent again.
    int lastMotionCol_ = -1;
    int lastMotionRow_ = -1;
    int lastMotionPixelX_ = -1;
    int lastMotionPixelY_ = -1;
};

} // namespace grelmark
