/*
 * Drives tasks and timers only when a test calls it, against a fake clock that moves only in
 * advance(). post queues tasks in a deque that runOne and runPending drain. schedule keys timers
 * by due time and a sequence number. advance runs the due timers in key order and sets now_ to
 * each one's due time.
 */
#include "Grelmark/Host/ManualExecutor.h"

namespace grelmark {

void ManualExecutor::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

Executor::Cancellable ManualExecutor::schedule(Clock::duration delay, Task task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    // A negative delay is clamped to zero so that no timer is keyed before the current now_.
    if (delay < Clock::duration::zero()) delay = Clock::duration::zero();
    timers_.emplace(TimerKey{now_ + delay, nextTimerSequence_++}, Timer{std::move(task), flag});
    return Cancellable(flag);
}

Executor::Clock::time_point ManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualExecutor::runOne() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    if (task) task();
    return true;
}

std::size_t ManualExecutor::runPending() {
    std::size_t count = 0;
    while (runOne())
        ++count;
    return count;
}

void ManualExecutor::advance(Clock::duration duration) {
    std::unique_lock lock(mutex_);
    const auto target = now_ + duration;
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto node = timers_.extract(timers_.begin());
        now_ = node.key().first;
        Timer timer = std::move(node.mapped());
        // If the flag was already true, the timer was cancelled, so it is skipped.
        if (timer.cancelled->exchange(true)) continue;
        // The lock is released so that the task may call post, schedule or now without
        // deadlocking.
        lock.unlock();
        if (timer.task) timer.task();
        lock.lock();
    }
    // For example, advance(5s) with a timer due at +2s runs it at +2s, then leaves the clock at
    // +5s.
    if (now_ < target) now_ = target;
}

bool ManualExecutor::waitForPosted(Clock::duration timeout) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace grelmark
