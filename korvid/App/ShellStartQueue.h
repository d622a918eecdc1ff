#pragma once
// Restoring a workspace opens many panes at once.  The shells of the panes
// the window does not show yet are held back until the shown panes' shells
// have drawn their first prompt and it is on screen (or a second has
// passed), so that those start first and do not share the processors with
// a dozen others; then the held ones start, one per tick.  A held pane that
// is shown meanwhile is started by whoever shows it.

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <vector>

namespace korvid {

class TerminalPane;

class ShellStartQueue {
public:
    static constexpr std::chrono::milliseconds longestWait{1000};
    static constexpr std::chrono::milliseconds pollInterval{10};

    ShellStartQueue();

    // A pane prepared (TerminalPane::prepare) but not started.
    void hold(TerminalPane* pane);
    // The held panes already started are the shown ones: the others start
    // once all of those have drawn, or after longestWait.
    void release();
    // Forgets the held panes without starting them (the window is closing).
    void drop();
    bool holding() const { return !held_.empty(); }

private:
    void poll();
    void startNext();

    std::vector<QPointer<TerminalPane>> held_;
    std::vector<QPointer<TerminalPane>> shown_;
    std::chrono::steady_clock::time_point released_;
    int settled_ = 0;
    bool starting_ = false;
    QTimer timer_;
};

} // namespace korvid
