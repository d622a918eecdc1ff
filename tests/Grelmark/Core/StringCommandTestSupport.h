/*
 * Runs a Terminal against CommandDelegate, which extends RecordingDelegate so that each callback
 * it overrides is appended to a public vector or counter the test can read afterwards. The colour
 * setters both record and forward to the base delegate, so the base keeps its own colour state.
 * getColors, isProcessTrusted and clipboardRead instead answer from fields the test presets.
 * CommandTerminal owns the delegate and the terminal together and declares the delegate first, so
 * it is built before the terminal takes its address. feed returns the fixture for chaining,
 * replies drains what the terminal has answered, and linkAt and linkMask read hyperlinks back from
 * screen cells.
 */
#pragma once
// A terminal whose delegate records what the string commands report.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace grelmark::testing {

class CommandDelegate : public RecordingDelegate {
public:
    std::vector<std::string> iconTitles;
    std::vector<std::optional<int>> colorChanges;
    std::vector<Color> foregrounds, backgrounds;
    std::vector<std::optional<Color>> cursorColors;
    std::optional<std::pair<Color, Color>> colors; // what getColors answers; the terminal's own when unset
    // What isProcessTrusted answers; it stays true unless a test clears it.
    bool trusted = true;
    int directoryUpdates = 0;
    int documentUpdates = 0;
    std::vector<ProgressReport> progress;
    std::vector<std::string> copies;
    // What clipboardRead hands back; left unset, the terminal is told there is nothing to read.
    std::optional<std::vector<uint8_t>> clipboard;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<std::pair<int, std::string>> notificationSequences;
    std::vector<std::string> iTermContents;
    // One createImage call, with the image bytes copied into a string so they can be compared
    // after the call returns.
    struct Image {
        std::string data;
        ImageSizeRequest width, height;
        bool preserveAspectRatio;
    };
    std::vector<Image> images;

    void setTerminalIconTitle(Terminal&, const std::string& title) override { iconTitles.push_back(title); }
    void colorChanged(Terminal&, std::optional<int> index) override { colorChanges.push_back(index); }
    void setForegroundColor(Terminal& t, const Color& c) override {
        foregrounds.push_back(c);
        RecordingDelegate::setForegroundColor(t, c);
    }
    void setBackgroundColor(Terminal& t, const Color& c) override {
        backgrounds.push_back(c);
        RecordingDelegate::setBackgroundColor(t, c);
    }
    void setCursorColor(Terminal& t, std::optional<Color> c) override {
        cursorColors.push_back(c);
        RecordingDelegate::setCursorColor(t, c);
    }
    std::pair<Color, Color> getColors(Terminal& t) override {
        return colors ? *colors : RecordingDelegate::getColors(t);
    }
    bool isProcessTrusted(Terminal&) override { return trusted; }
    void hostCurrentDirectoryUpdated(Terminal&) override { ++directoryUpdates; }
    void hostCurrentDocumentUpdated(Terminal&) override { ++documentUpdates; }
    void progressReport(Terminal&, const ProgressReport& report) override { progress.push_back(report); }
    // Builds a std::string from the span's range, so the recorded copy does not refer to the
    // caller's bytes.
    void clipboardCopy(Terminal&, ByteSpan content) override {
        copies.emplace_back(content.begin(), content.end());
    }
    std::optional<std::vector<uint8_t>> clipboardRead(Terminal&) override { return clipboard; }
    void notify(Terminal&, const std::string& title, const std::string& body) override {
        notifications.emplace_back(title, body);
    }
    void notificationSequence(Terminal&, int code, std::string_view payload) override {
        notificationSequences.emplace_back(code, std::string(payload));
    }
    void iTermContent(Terminal&, ByteSpan content) override {
        iTermContents.emplace_back(content.begin(), content.end());
    }
    void createImage(Terminal&, ByteSpan data, ImageSizeRequest width, ImageSizeRequest height,
                     bool preserveAspectRatio) override {
        images.push_back({std::string(data.begin(), data.end()), width, height, preserveAspectRatio});
    }
};

struct CommandTerminal {
    CommandDelegate delegate;
    Terminal terminal;

    // delegate is declared before terminal, so it is constructed first and &delegate is usable
    // when Terminal is built; the defaults ask for an 80x24 screen with 100 lines of scrollback.
    explicit CommandTerminal(int cols = 80, int rows = 24, int scrollback = 100)
        : terminal(&delegate, TestTerminal::options(cols, rows, scrollback)) {}

    CommandTerminal& feed(std::string_view bytes) {
        terminal.feed(bytes);
        return *this;
    }
    // Takes the replies so far.
    std::string replies() { return std::exchange(delegate.replies, {}); }
    // The link target of a cell on the screen, empty when it has none.
    std::string linkAt(int col, int row) {
        const CharData* cell = terminal.getCharData(col, row);
        // A cell outside the screen, or one with no payload, has no link and gives the empty
        // string.
        if (!cell || !cell->payload) return {};
        // A payload whose target lookup fails yields "<released>", which is non-empty, so such a
        // cell still counts as linked in linkMask.
        return std::string(terminal.hyperlinkTarget(cell->payload).value_or("<released>"));
    }
    // Which of the row's first `count` cells carry a link: 'L' or '.'.
    std::string linkMask(int row, int count) {
        std::string mask;
        // Example: with links on columns 2 and 3 and count 5, the mask is "..LL.".
        for (int col = 0; col < count; ++col)
            mask += linkAt(col, row).empty() ? '.' : 'L';
        return mask;
    }
};

} // namespace grelmark::testing
