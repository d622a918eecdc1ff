#pragma once
// A terminal view running a real program on a real pseudo-terminal, for
// tests that drive it with mouse and key events as a person would.

#include "ViewTestSupport.h"

#include "Grelmark/View/QtExecutor.h"
#include "Grelmark/View/TerminalView.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace grelmark::test {

inline std::vector<std::string> programEnvironment() {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin",
            "HOME=" + std::filesystem::temp_directory_path().string()};
}

struct ViewSession {
    QtExecutor executor;
    TerminalView view;
    bool ended = false;

    static TerminalViewOptions defaults(int cols, int rows) {
        TerminalViewOptions o;
        o.cols = cols;
        o.rows = rows;
        o.renderer = RendererChoice::cpu;
        return o;
    }

    explicit ViewSession(TerminalViewOptions options = defaults(40, 10))
        : view((viewApplication(), executor), options) {
        view.onProcessExit = [this](std::optional<int>) { ended = true; };
        view.show();
        view.activateWindow();
        view.setFocus();
    }

    bool start(const std::string& script) {
        return view.startProcess("/bin/sh", {"-c", script}, programEnvironment(), "sh", std::nullopt);
    }
    std::string screen() {
        std::string text;
        for (int r = 0; r < view.terminal().rows; ++r)
            text += view.terminal().screenRowText(r) + "\n";
        return text;
    }
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeout.count()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    bool waitForText(const std::string& needle) {
        return waitFor([&] { return screen().find(needle) != std::string::npos; });
    }
    bool waitForEnd() {
        return waitFor([&] { return ended; });
    }
    // The screen without spaces and line ends: what `od` printed, compared byte for byte.
    std::string packedScreen() {
        std::string s = screen();
        std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
        return s;
    }
    // The middle of cell (col, row) in widget coordinates.
    QPoint cell(int col, int row) const {
        return QPoint(int((col + 0.5) * view.font().cellWidth()),
                      int((row + 0.5) * view.font().cellHeight()));
    }
};

} // namespace grelmark::test
