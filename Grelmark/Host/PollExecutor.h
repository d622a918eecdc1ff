#pragma once
// A small single-threaded event loop for headless tools and tests: posted
// tasks, timers on the steady clock and descriptor readiness, all run on
// the thread that calls run().

#include "Grelmark/Core/Terminal/Executor.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace grelmark {

class PollExecutor final : public Executor {
public:
    using FdCallback = std::function<void(short revents)>;

    PollExecutor();
    ~PollExecutor() override;
    PollExecutor(const PollExecutor&) = delete;
    PollExecutor& operator=(const PollExecutor&) = delete;

    // Safe from any thread: wakes a loop that is waiting in poll.
    void post(Task task) override;
    // Safe from any thread.
    Cancellable schedule(Clock::duration delay, Task task) override;
    Clock::time_point now() const override { return Clock::now(); }

    // Calls `callback` on the loop with poll's revents whenever `fd` is ready
    // for `events` (POLLIN, POLLOUT...).  Watching a descriptor again
    // replaces its callback.  Both are meant for the loop's thread, and may
    // be called from inside any callback (an unwatched descriptor gets no
    // further call, even within the current round).  A descriptor closed
    // while watched gets one call with POLLNVAL and is then unwatched.
    void watchFd(int fd, short events, FdCallback callback);
    void unwatchFd(int fd);

    // Runs until stop().  stop() is safe from any thread and also ends a
    // runFor/runUntil early; each run call clears an earlier stop.
    void run();
    void stop();
    // Runs for `duration` (or until stop()).
    void runFor(Clock::duration duration);
    // Runs until `predicate` holds (checked after every round) or `timeout`
    // passes; returns the predicate's final value.
    bool runUntil(const std::function<bool()>& predicate, Clock::duration timeout);

private:
    struct Timer {
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    using TimerKey = std::pair<Clock::time_point, std::uint64_t>;
    struct Watch {
        short events = 0;
        std::uint64_t id = 0;
        FdCallback callback;
    };

    // One round: wait until something is due (at most until `deadline`),
    // then run fd callbacks, due timers and the tasks posted so far.
    void runOnce(Clock::time_point deadline);
    void runDueTimers();
    void runPostedTasks();
    void wake();
    void drainWakeup();

    int wakeFd_ = -1;
    std::atomic<bool> stopRequested_{false};

    std::mutex mutex_; // guards tasks_, timers_, nextTimerSequence_
    std::deque<Task> tasks_;
    std::map<TimerKey, Timer> timers_;
    std::uint64_t nextTimerSequence_ = 0;

    // Loop thread only.
    std::map<int, Watch> watches_;
    std::uint64_t nextWatchId_ = 0;
};

} // namespace grelmark
