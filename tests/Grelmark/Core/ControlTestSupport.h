#pragma once
// A terminal whose host records every callback the control functions, modes
// and reports make, for tests that check them one reply at a time.

#include "Grelmark/Core/Terminal/Terminal.h"
#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace grelmark::testing {

class HostRecorder : public RecordingDelegate {
public:
    int shows = 0;
    int hides = 0;
    int sizeChanges = 0;
    int activations = 0;
    int paletteResets = 0;
    std::vector<std::string> iconTitles;
    std::vector<CursorStyle> cursorStyles;
    std::vector<WindowManipulationCommand> commands;
    // What the host answers to window commands and cell-size questions.
    std::optional<std::vector<uint8_t>> windowReply;
    std::optional<std::pair<int, int>> cellSize;
    bool trusted = true;
    bool titleReports = false;

    void showCursor(Terminal&) override { ++shows; }
    void hideCursor(Terminal&) override { ++hides; }
    void sizeChanged(Terminal&) override { ++sizeChanges; }
    void bufferActivated(Terminal&) override { ++activations; }
    void colorChanged(Terminal&, std::optional<int> index) override {
        if (!index) ++paletteResets;
    }
    void setTerminalIconTitle(Terminal&, const std::string& title) override { iconTitles.push_back(title); }
    void cursorStyleChanged(Terminal&, CursorStyle style) override { cursorStyles.push_back(style); }
    std::optional<std::vector<uint8_t>> windowCommand(Terminal&,
                                                      const WindowManipulationCommand& command) override {
        commands.push_back(command);
        return windowReply;
    }
    std::optional<std::pair<int, int>> cellSizeInPixels(Terminal&) override { return cellSize; }
    bool isProcessTrusted(Terminal&) override { return trusted; }
    bool screenChecksumsAllowed(Terminal&) override { return trusted; }
    bool titleReportsAllowed(Terminal&) override { return titleReports; }
};

struct ControlTerminal {
    HostRecorder host;
    Terminal terminal;

    explicit ControlTerminal(int cols = 80, int rows = 24, int scrollback = 100,
                             TerminalOptions options = TestTerminal::options(80, 24, 100))
        : terminal(&host, withSize(std::move(options), cols, rows, scrollback)) {}

    static TerminalOptions withSize(TerminalOptions o, int cols, int rows, int scrollback) {
        o.cols = cols;
        o.rows = rows;
        o.scrollback = scrollback;
        return o;
    }

    ControlTerminal& feed(std::string_view bytes) {
        terminal.feed(bytes);
        return *this;
    }
    // Feeds `bytes` and returns only what the terminal answered to them.
    std::string reply(std::string_view bytes) {
        host.replies.clear();
        terminal.feed(bytes);
        return host.replies;
    }
    const CharData& cell(int col, int row) { return *terminal.getCharData(col, row); }
    std::string row(int r) { return terminal.screenRowText(r); }
    int x() const { return terminal.getCursorLocation().first; }
    int y() const { return terminal.getCursorLocation().second; }
    Buffer& buffer() { return terminal.activeBuffer(); }

    // Writes `lines[r]` at the start of screen row r.
    ControlTerminal& fillRows(const std::vector<std::string>& lines) {
        for (size_t r = 0; r < lines.size(); ++r)
            feed("\x1b[" + std::to_string(r + 1) + ";1H" + lines[r]);
        return *this;
    }
};

// A row of a table of sequences and the exact reply each must get.
struct ReplyCase {
    const char* name;
    const char* bytes;
    const char* reply;
};

} // namespace grelmark::testing
