/*
 * RecordingDelegate takes the terminal's outgoing calls and keeps them: replies, titles, bells,
 * log lines and changes to synchronized output. TestTerminal owns one of these and a Terminal
 * wired to it, built from column, row and scrollback counts. It offers short accessors for rows,
 * cells and the cursor. The delegate is declared before the terminal, so it is constructed before
 * the terminal receives its address and destroyed after it.
 */
#pragma once
// A terminal with a recording delegate, for tests that feed bytes and look
// at the screen, the cursor and what the terminal answered.

#include "Grelmark/Core/Terminal/Terminal.h"

#include <string>
#include <vector>

namespace grelmark::testing {

class RecordingDelegate : public TerminalDelegate {
public:
    // Every byte the terminal sends is appended here in order, so successive replies run together
    // in one string.
    std::string replies;
    std::vector<std::string> titles;
    std::vector<std::string> logLines;
    int bells = 0;
    int syncChanges = 0;
    // Holds the last reported state. syncChanges counts every report, including ones that repeat
    // the same state.
    bool syncActive = false;

    void send(Terminal&, ByteSpan data) override { replies.append(data.begin(), data.end()); }
    void setTerminalTitle(Terminal&, const std::string& title) override { titles.push_back(title); }
    void bell(Terminal&) override { ++bells; }
    void log(Terminal&, std::string_view message) override { logLines.emplace_back(message); }
    void synchronizedOutputChanged(Terminal&, bool active) override {
        ++syncChanges;
        syncActive = active;
    }
};

struct TestTerminal {
    RecordingDelegate delegate;
    Terminal terminal;

    // The executor is passed straight to the Terminal and defaults to nullptr.
    explicit TestTerminal(int cols = 80, int rows = 24, int scrollback = 100, Executor* executor = nullptr)
        : terminal(&delegate, options(cols, rows, scrollback), executor) {}

    static TerminalOptions options(int cols, int rows, int scrollback) {
        TerminalOptions o;
        o.cols = cols;
        o.rows = rows;
        o.scrollback = scrollback;
        return o;
    }

    // Returns the same object, so several feeds can be chained.
    TestTerminal& feed(std::string_view bytes) {
        terminal.feed(bytes);
        return *this;
    }
    const CharData& cell(int col, int row) { return *terminal.getCharData(col, row); }
    std::string text(int col, int row) { return terminal.getCharacter(col, row); }
    std::string row(int r) { return terminal.screenRowText(r); }
    // The first element of the cursor location is the column and the second is the row.
    int x() const { return terminal.getCursorLocation().first; }
    int y() const { return terminal.getCursorLocation().second; }
};

} // namespace grelmark::testing
