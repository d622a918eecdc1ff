#include "korvid/App/ShellStartQueue.h"

#include "korvid/UI/TerminalPane.h"

#include <algorithm>

namespace korvid {

ShellStartQueue::ShellStartQueue() {
    timer_.setInterval(pollInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

void ShellStartQueue::hold(TerminalPane* pane) {
    held_.emplace_back(pane);
}

void ShellStartQueue::release() {
    shown_.clear();
    std::vector<QPointer<TerminalPane>> waiting;
    for (const auto& pane : held_) {
        if (!pane) continue;
        (pane->hasStarted() ? shown_ : waiting).push_back(pane);
    }
    held_ = std::move(waiting);
    if (held_.empty()) return;
    released_ = std::chrono::steady_clock::now();
    settled_ = 0;
    starting_ = false;
    timer_.start();
}

void ShellStartQueue::drop() {
    timer_.stop();
    held_.clear();
    shown_.clear();
    starting_ = false;
}

void ShellStartQueue::poll() {
    if (!starting_) {
        // Drawn and on screen: no frame still waiting to be painted, twice in
        // a row, so that the paint had its turn of the event loop.
        const bool shown = std::all_of(shown_.begin(), shown_.end(), [](const QPointer<TerminalPane>& pane) {
            return !pane || !pane->isRunning() || (pane->hasDrawn() && !pane->view().framePending());
        });
        settled_ = shown ? settled_ + 1 : 0;
        starting_ = settled_ >= 2 || std::chrono::steady_clock::now() - released_ >= longestWait;
        if (!starting_) return;
        shown_.clear();
    }
    startNext();
}

void ShellStartQueue::startNext() {
    // One per tick: starting a shell holds the event loop for a few
    // milliseconds, a dozen in a row would be felt.
    while (!held_.empty()) {
        QPointer<TerminalPane> pane = held_.front();
        held_.erase(held_.begin());
        if (pane && !pane->hasStarted()) {
            pane->start();
            break;
        }
    }
    if (held_.empty()) {
        timer_.stop();
        starting_ = false;
    }
}

} // namespace korvid
