#pragma once
// When the workspace is saved: a short while after any change to the model
// (at most `delay` later, however many changes follow), and at once when the
// application quits or is told to end.

#include <chrono>
#include <functional>

namespace korvid {

// A single-shot timer on the main thread; the application backs it with its
// event loop, tests with a clock they advance by hand.
class SaveTimer {
public:
    virtual ~SaveTimer() = default;
    // Replaces any pending run.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

class SessionSaveScheduler {
public:
    static constexpr std::chrono::milliseconds defaultDelay{2000};

    SessionSaveScheduler(SaveTimer& timer, std::function<void()> save,
                         std::chrono::milliseconds delay = defaultDelay);

    // A change that the next save must include.  The first change arms the
    // timer; later ones ride along, so a steady stream of changes cannot
    // postpone the save.
    void modelChanged();
    // Quit, SIGTERM, end of the desktop session: saves now.
    void saveNow();

    bool pending() const { return pending_; }

private:
    SaveTimer& timer_;
    std::function<void()> save_;
    std::chrono::milliseconds delay_;
    bool pending_ = false;
};

} // namespace korvid
