#pragma once
// An executor driven by hand, with a fake clock: tests decide when posted
// tasks run and how far time moves, so timing-dependent code runs the same
// way every time.

#include "Grelmark/Core/Terminal/Executor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace grelmark {

class ManualExecutor final : public Executor {
public:
    ManualExecutor() = default;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    // Safe from any thread; the task runs at the next runPending().
    void post(Task task) override;
    Cancellable schedule(Clock::duration delay, Task task) override;
    Clock::time_point now() const override;

    // Runs posted tasks until none is left, including tasks posted while
    // running.  Returns how many ran.
    std::size_t runPending();
    // Runs the oldest posted task, if any.
    bool runOne();
    // Moves the clock forward by `duration`, running every timer that falls
    // due on the way in time order (ties in scheduling order).  While a
    // timer runs the clock reads its due time, so timers it schedules that
    // fall inside the window run too.
    void advance(Clock::duration duration);

    // Blocks until a task has been posted (by another thread, typically) or
    // `timeout` passes; returns whether one is waiting.
    bool waitForPosted(Clock::duration timeout);
    std::size_t pendingCount() const;

private:
    struct Timer {
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    using TimerKey = std::pair<Clock::time_point, std::uint64_t>;

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
    std::map<TimerKey, Timer> timers_;
    std::uint64_t nextTimerSequence_ = 0;
    // The fake clock starts at an arbitrary non-zero point so that code
    // treating a zero time point specially is not accidentally exercised.
    Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
};

} // namespace grelmark
