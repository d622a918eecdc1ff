#pragma once
// What a terminal tells its host.  Every callback has a harmless default, so
// a host (or a test) overrides only what it watches; `send` is the exception:
// the bytes the terminal answers must go somewhere.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"
#include "Grelmark/Core/Screen/Color.h"
#include "Grelmark/Core/Terminal/ImageSizeRequest.h"
#include "Grelmark/Core/Terminal/TerminalOptions.h"
#include "Grelmark/Core/Terminal/WindowManipulationCommand.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grelmark {

class Terminal;

// OSC 9;4 progress report.
struct ProgressReport {
    enum class State : uint8_t { remove = 0, set = 1, error = 2, indeterminate = 3, pause = 4 };
    State state = State::remove;
    std::optional<int> progress;
};

class TerminalDelegate {
public:
    virtual ~TerminalDelegate() = default;

    virtual void showCursor(Terminal&) {}
    virtual void hideCursor(Terminal&) {}
    virtual void setTerminalTitle(Terminal&, const std::string& /*title*/) {}
    virtual void setTerminalIconTitle(Terminal&, const std::string& /*title*/) {}
    // CSI t window operations; for report requests, returned bytes replace the built-in answer.
    virtual std::optional<std::vector<uint8_t>> windowCommand(Terminal&,
                                                              const WindowManipulationCommand& /*command*/) {
        return std::nullopt;
    }
    virtual void sizeChanged(Terminal&) {}
    virtual void send(Terminal&, ByteSpan data) = 0;
    virtual void scrolled(Terminal&, int /*yDisp*/) {}
    virtual void linefeed(Terminal&) {}
    virtual void bufferActivated(Terminal&) {}
    virtual void synchronizedOutputChanged(Terminal&, bool /*active*/) {}
    virtual void bell(Terminal&) {}
    virtual void selectionChanged(Terminal&) {}
    // Whether the program may set the working directory and document the
    // host shows (OSC 7, OSC 6).  Off unless the host knows the program is
    // the user's own.
    virtual bool isProcessTrusted(Terminal&) { return false; }
    // Whether the program may read the screen back (rectangle checksums).
    // A disclosure of what is shown, so off unless the user allowed it.
    virtual bool screenChecksumsAllowed(Terminal&) { return false; }
    // Whether the program may read the window and icon titles back (CSI 20 t,
    // CSI 21 t).  Off unless the host allows it: a title may hold text that
    // another program put there, which would come back as typed input.
    virtual bool titleReportsAllowed(Terminal&) { return false; }
    virtual std::optional<std::pair<int, int>> cellSizeInPixels(Terminal&) { return std::nullopt; }
    virtual void mouseModeChanged(Terminal&) {}
    virtual void cursorStyleChanged(Terminal&, CursorStyle) {}
    virtual void hostCurrentDirectoryUpdated(Terminal&) {}
    virtual void hostCurrentDocumentUpdated(Terminal&) {}
    virtual void colorChanged(Terminal&, std::optional<int> /*index*/) {}
    virtual void setForegroundColor(Terminal& source, const Color& color);
    virtual void setBackgroundColor(Terminal& source, const Color& color);
    virtual void setCursorColor(Terminal& source, std::optional<Color> color);
    virtual std::pair<Color, Color> getColors(Terminal& source);
    virtual void iTermContent(Terminal&, ByteSpan /*content*/) {}
    virtual void clipboardCopy(Terminal&, ByteSpan /*content*/) {}
    // A program asks to read the clipboard.  Answer only when the user has
    // allowed programs to read it (off unless they chose otherwise).
    virtual std::optional<std::vector<uint8_t>> clipboardRead(Terminal&) { return std::nullopt; }
    virtual void notify(Terminal&, const std::string& /*title*/, const std::string& /*body*/) {}
    // A desktop-notification sequence the host reads itself: OSC 9 with a
    // text (not a progress report) or an OSC 99 piece.  `payload` is valid
    // UTF-8 of at most 16 KiB; what it means is up to the host.
    virtual void notificationSequence(Terminal&, int /*code*/, std::string_view /*payload*/) {}
    virtual void progressReport(Terminal&, const ProgressReport&) {}
    virtual void createImageFromBitmap(Terminal&, ByteSpan /*rgba*/, int /*width*/, int /*height*/) {}
    virtual void createImage(Terminal&, ByteSpan /*data*/, ImageSizeRequest /*width*/,
                             ImageSizeRequest /*height*/, bool /*preserveAspectRatio*/) {}
    // Diagnostics (unknown sequences and the like), one line each, while the
    // terminal's silentLog is off.  The engine never writes them anywhere itself.
    virtual void log(Terminal&, std::string_view /*message*/) {}
};

} // namespace grelmark
