/*
 * Helpers for tests that run real programs on a pseudo-terminal: readUntilHangup and words read
 * and split raw terminal output, RecordingDelegate captures LocalProcess reports, and the runUntil
 * helpers pump a PollExecutor until the delegate has seen an exit or some text. The delegate's
 * callbacks let a test take over delivery or act on an exit. reaped checks afterwards that a child
 * has really been waited for.
 */
#pragma once
// Helpers for tests that run real programs on a real pseudo-terminal.

#include "Grelmark/Host/LocalProcess.h"
#include "Grelmark/Host/PollExecutor.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace grelmark::testing {

// Reads a master descriptor until the child side is gone (EIO) or `timeout`.
inline std::string readUntilHangup(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 50 ms steps, so the deadline is checked at least that often.
        if (::poll(&p, 1, 50) <= 0) continue;
        // End of file or any error other than EAGAIN and EINTR stops the read, and EIO is what
        // comes once the child side is gone.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

// The whitespace-separated words of `text` (terminal line ends included).
inline std::multiset<std::string> words(const std::string& text) {
    // A multiset, so repeated words count and order does not matter.
    std::multiset<std::string> result;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        result.insert(word);
    return result;
}

// Records what a LocalProcess reports.
struct RecordingDelegate : LocalProcessDelegate {
    // Filled only while `onData` is unset.
    std::string output;
    int terminatedCalls = 0;
    std::optional<int> exitStatus;
    winsize windowSize{24, 80, 0, 0};
    // When set, receives every slice in place of `output`.
    std::function<void(std::span<const std::uint8_t>)> onData;
    std::function<void(LocalProcess&)> onTerminated;

    void processTerminated(LocalProcess& source, std::optional<int> status) override {
        ++terminatedCalls;
        // Overwritten on each report, so after a restart it holds the latest status; empty when
        // none was available.
        exitStatus = status;
        if (onTerminated) onTerminated(source);
    }
    void dataReceived(std::span<const std::uint8_t> slice) override {
        if (onData)
            onData(slice);
        else
            output.append(slice.begin(), slice.end());
    }
    // The size the process asks for at start; defaults to 24 rows by 80 columns.
    winsize getWindowSize() override { return windowSize; }
};

inline bool runUntilTerminated(PollExecutor& executor, const RecordingDelegate& delegate,
                               std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return executor.runUntil([&] { return delegate.terminatedCalls > 0; }, timeout);
}

inline bool runUntilOutputHas(PollExecutor& executor, const RecordingDelegate& delegate,
                              const std::string& text,
                              std::chrono::seconds timeout = std::chrono::seconds(10)) {
    return executor.runUntil([&] { return delegate.output.find(text) != std::string::npos; }, timeout);
}

// True once `pid` is neither running nor a zombie of ours.
inline bool reaped(pid_t pid) {
    // Also true for a pid that was never our child, and for children the kernel reaped itself.
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

} // namespace grelmark::testing
