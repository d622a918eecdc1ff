#pragma once
// A terminal and its child process with no user interface: the child's
// output drives the terminal and the terminal's answers go back to the child.

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Host/LocalProcess.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grelmark {

class HeadlessTerminal final : public TerminalDelegate, public LocalProcessDelegate {
public:
    struct Image {
        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
    };

    // `executor` delivers the child's output and runs the terminal's timers;
    // `onEnd` receives the child's waitpid status word when it exits.
    HeadlessTerminal(Executor& executor, TerminalOptions options,
                     std::function<void(std::optional<int>)> onEnd = {});
    ~HeadlessTerminal() override;

    Terminal& terminal() { return terminal_; }
    LocalProcess& process() { return process_; }

    // Bytes to the child, as if typed.
    void send(std::string_view text);
    void send(ByteSpan bytes);
    // Resizes the terminal (clamped to TerminalSize) and tells the child
    // (TIOCSWINSZ, then SIGWINCH from the kernel).  The constructor clamps
    // the options' size the same way.
    void resize(int cols, int rows);
    void changeScrollback(std::optional<int> scrollback);

    // The last working directory the child reported (OSC 7).
    std::optional<std::string> dir;
    std::vector<Image> images;
    // Bytes the child wrote so far.
    uint64_t bytesReceived = 0;
    // Whether the child may read the screen back through checksum reports:
    // only when the embedder says so (`grelmark host` does).
    bool trusted = false;
    // Whether the child may read the titles back (CSI 20 t, CSI 21 t).
    bool titleReports = false;
    // The pixel size of a cell this terminal reports (CSI 14 t, CSI 16 t, the
    // window size in pixels); none: the terminal's defaults.
    std::optional<std::pair<int, int>> cellSize;
    // Sees every byte the child wrote, in order, before the terminal does.
    std::function<void(ByteSpan)> onOutput;

    // TerminalDelegate
    void send(Terminal&, ByteSpan data) override;
    void hostCurrentDirectoryUpdated(Terminal&) override;
    void createImageFromBitmap(Terminal&, ByteSpan rgba, int width, int height) override;
    bool isProcessTrusted(Terminal&) override { return trusted; }
    bool screenChecksumsAllowed(Terminal&) override { return trusted; }
    bool titleReportsAllowed(Terminal&) override { return titleReports; }
    std::optional<std::pair<int, int>> cellSizeInPixels(Terminal&) override { return cellSize; }
    // The terminal changed its own width (DECCOLM): the child learns it.
    void sizeChanged(Terminal&) override;
    // The child may resize this terminal (CSI 8 t, DECSLPP, DECSNLS): there
    // is no window whose size it would fight.
    std::optional<std::vector<uint8_t>> windowCommand(Terminal&,
                                                      const WindowManipulationCommand& command) override;

    // LocalProcessDelegate
    void processTerminated(LocalProcess&, std::optional<int> exitStatus) override;
    void dataReceived(std::span<const uint8_t> slice) override;
    winsize getWindowSize() override;

private:
    std::function<void(std::optional<int>)> onEnd_;
    Terminal terminal_;
    LocalProcess process_;
};

} // namespace grelmark
