/*
 * Connects a Terminal and a LocalProcess with no user interface. Child output arrives in
 * dataReceived, goes to onOutput, and is then fed to the terminal; the terminal's replies come
 * back through the delegate send and are written to the child. The terminal holds the size:
 * resize, sizeChanged and window commands all push its dimensions to the child through
 * getWindowSize. terminal_ is declared before process_, so it is constructed first.
 */
#include "Grelmark/Host/HeadlessTerminal.h"

#include "Grelmark/Host/TerminalSize.h"

#include <algorithm>

#include <climits>
#include <unistd.h>

namespace grelmark {

namespace {

TerminalOptions withSupportedSize(TerminalOptions options) {
    options.cols = TerminalSize::clampCols(options.cols);
    options.rows = TerminalSize::clampRows(options.rows);
    return options;
}

} // namespace

HeadlessTerminal::HeadlessTerminal(Executor& executor, TerminalOptions options,
                                   std::function<void(std::optional<int>)> onEnd)
    : onEnd_(std::move(onEnd)), terminal_(this, withSupportedSize(std::move(options)), &executor),
      process_(*this, executor) {
    // Working-directory reports are taken only for this machine.
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zeroed buffer keeps a terminator even if the name is cut off;
    // on failure localHostName stays as it was.
    if (::gethostname(name, sizeof name - 1) == 0) terminal_.localHostName = name;
}

HeadlessTerminal::~HeadlessTerminal() {
    // The child is terminated before the terminal's delegate is cleared, so neither object calls
    // back into a terminal that is being destroyed.
    process_.terminate();
    terminal_.setDelegate(nullptr);
}

void HeadlessTerminal::send(std::string_view text) {
    process_.send(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void HeadlessTerminal::send(ByteSpan bytes) {
    process_.send(bytes);
}

void HeadlessTerminal::resize(int cols, int rows) {
    terminal_.resize(TerminalSize::clampCols(cols), TerminalSize::clampRows(rows));
    // The child gets the terminal's clamped dimensions, not the raw arguments.
    process_.setWindowSize(getWindowSize());
}

std::optional<std::vector<uint8_t>>
HeadlessTerminal::windowCommand(Terminal&, const WindowManipulationCommand& command) {
    using Kind = WindowManipulationCommand::Kind;
    // Current dimensions stand in for zero or negative arguments: resizeTerminal with (0, 40)
    // keeps the width and sets 40 rows.
    const auto [cols, rows] = terminal_.getDims();
    // A zero keeps that dimension.
    if (command.kind == Kind::resizeTerminal)
        resize(command.first > 0 ? command.first : cols, command.second > 0 ? command.second : rows);
    else if (command.kind == Kind::resizeToLines && command.first > 0)
        resize(cols, command.first);
    // Neither command produces reply bytes for the child.
    return std::nullopt;
}

void HeadlessTerminal::changeScrollback(std::optional<int> scrollback) {
    terminal_.changeHistorySize(scrollback);
    // A changed history size redraws the whole screen.
    terminal_.updateFullScreen();
}

void HeadlessTerminal::send(Terminal&, ByteSpan data) {
    process_.send(data);
}

void HeadlessTerminal::hostCurrentDirectoryUpdated(Terminal& source) {
    dir = source.hostCurrentDirectory;
}

void HeadlessTerminal::createImageFromBitmap(Terminal&, ByteSpan rgba, int width, int height) {
    images.push_back(Image{std::vector<uint8_t>(rgba.begin(), rgba.end()), width, height});
}

void HeadlessTerminal::processTerminated(LocalProcess&, std::optional<int> exitStatus) {
    if (onEnd_) onEnd_(exitStatus);
}

void HeadlessTerminal::sizeChanged(Terminal&) {
    process_.setWindowSize(getWindowSize());
}

void HeadlessTerminal::dataReceived(std::span<const uint8_t> slice) {
    bytesReceived += slice.size();
    if (onOutput) onOutput(slice);
    // Counting and the onOutput observer come before feed, so the observer sees each byte before
    // the terminal parses it.
    terminal_.feed(slice);
}

winsize HeadlessTerminal::getWindowSize() {
    auto [cols, rows] = terminal_.getDims();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // The pixel size is the cell size times the count, capped to fit an unsigned short; a 10 by 20
    // cell on 80 by 24 gives 800 by 480. Without cellSize, 16 is reported for each.
    size.ws_xpixel = static_cast<unsigned short>(cellSize ? std::min(cellSize->first * cols, 65535) : 16);
    size.ws_ypixel = static_cast<unsigned short>(cellSize ? std::min(cellSize->second * rows, 65535) : 16);
    return size;
}

} // namespace grelmark
