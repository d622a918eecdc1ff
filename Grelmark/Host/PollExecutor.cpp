#include "Grelmark/Host/PollExecutor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace grelmark {

namespace {
// poll takes milliseconds: round up so that a timer is never woken for early.
int pollTimeoutMs(Executor::Clock::duration wait) {
    using namespace std::chrono;
    if (wait <= Executor::Clock::duration::zero()) return 0;
    const auto ms = duration_cast<milliseconds>(wait + milliseconds(1) - nanoseconds(1)).count();
    return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}
} // namespace

PollExecutor::PollExecutor() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) std::fprintf(stderr, "PollExecutor: eventfd failed: %s\n", std::strerror(errno));
}

PollExecutor::~PollExecutor() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void PollExecutor::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake();
}

Executor::Cancellable PollExecutor::schedule(Clock::duration delay, Task task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(mutex_);
        timers_.emplace(TimerKey{Clock::now() + delay, nextTimerSequence_++}, Timer{std::move(task), flag});
    }
    // Another thread may have scheduled an earlier timer than the loop is waiting for.
    wake();
    return Cancellable(flag);
}

void PollExecutor::watchFd(int fd, short events, FdCallback callback) {
    watches_[fd] = Watch{events, nextWatchId_++, std::move(callback)};
}

void PollExecutor::unwatchFd(int fd) {
    watches_.erase(fd);
}

void PollExecutor::stop() {
    stopRequested_ = true;
    wake();
}

void PollExecutor::run() {
    stopRequested_ = false;
    while (!stopRequested_)
        runOnce(Clock::time_point::max());
}

void PollExecutor::runFor(Clock::duration duration) {
    stopRequested_ = false;
    const auto deadline = Clock::now() + duration;
    while (!stopRequested_ && Clock::now() < deadline)
        runOnce(deadline);
}

bool PollExecutor::runUntil(const std::function<bool()>& predicate, Clock::duration timeout) {
    stopRequested_ = false;
    const auto deadline = Clock::now() + timeout;
    while (!predicate()) {
        if (stopRequested_ || Clock::now() >= deadline) return predicate();
        runOnce(deadline);
    }
    return true;
}

void PollExecutor::runOnce(Clock::time_point deadline) {
    auto wakeAt = deadline;
    {
        std::lock_guard lock(mutex_);
        if (!tasks_.empty())
            wakeAt = Clock::now();
        else if (!timers_.empty() && timers_.begin()->first.first < wakeAt)
            wakeAt = timers_.begin()->first.first;
    }

    std::vector<pollfd> fds;
    std::vector<std::pair<int, std::uint64_t>> watched; // fd and watch id, parallel to fds[1..]
    fds.reserve(watches_.size() + 1);
    fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    for (const auto& [fd, watch] : watches_) {
        fds.push_back(pollfd{fd, watch.events, 0});
        watched.emplace_back(fd, watch.id);
    }

    const int timeout = wakeAt == Clock::time_point::max() ? -1 : pollTimeoutMs(wakeAt - Clock::now());
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) {
        std::fprintf(stderr, "PollExecutor: poll failed: %s\n", std::strerror(errno));
        return;
    }

    if (ready > 0) {
        if (fds[0].revents != 0) drainWakeup();
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const auto [fd, id] = watched[i - 1];
            auto it = watches_.find(fd);
            // Skip watches removed or replaced by an earlier callback of this round.
            if (it == watches_.end() || it->second.id != id) continue;
            auto callback = it->second.callback; // the callback may unwatch itself
            // A closed descriptor would report POLLNVAL on every round: drop it.
            if (fds[i].revents & POLLNVAL) watches_.erase(it);
            if (callback) callback(fds[i].revents);
        }
    }
    runDueTimers();
    runPostedTasks();
}

void PollExecutor::runDueTimers() {
    std::unique_lock lock(mutex_);
    const auto now = Clock::now();
    // Timers scheduled by these timers wait for the next round, even with a
    // zero delay, so that a timer re-arming itself cannot starve the loop.
    std::vector<Timer> due;
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        due.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
    }
    lock.unlock();
    for (auto& timer : due) {
        if (timer.cancelled->exchange(true)) continue;
        if (timer.task) timer.task();
    }
}

void PollExecutor::runPostedTasks() {
    // Only the tasks present now: tasks they post run in the next round,
    // after descriptors have been looked at again.
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
    }
    for (auto& task : batch)
        if (task) task();
}

void PollExecutor::wake() {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) still leaves the descriptor readable, which is all we need.
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {}
}

void PollExecutor::drainWakeup() {
    std::uint64_t value = 0;
    while (::read(wakeFd_, &value, sizeof value) > 0) {}
}

} // namespace grelmark
