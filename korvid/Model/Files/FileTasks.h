#pragma once
// The threads and timers the file models need, behind an interface: the
// application gives them the Qt event loop and a worker pool, tests a
// manual clock.

#include <chrono>
#include <cstdint>
#include <functional>

namespace korvid {

class FileTasks {
public:
    using Handle = std::uint64_t;
    using Clock = std::chrono::steady_clock;

    virtual ~FileTasks() = default;

    // Main thread only: runs `work` on the main thread after `delay`.
    virtual Handle schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    virtual void cancel(Handle handle) = 0;
    // Any thread: runs `work` on the main thread soon.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` on a background thread.
    virtual void background(std::function<void()> work) = 0;
    virtual Clock::time_point now() const = 0;
};

// A trailing delay with an upper bound: the action runs `delay` after the
// last trigger, but never later than `maxWait` after the first trigger it
// has not yet answered, so a stream of changes still gets its updates.
class Debounce {
public:
    Debounce(FileTasks& tasks, std::chrono::milliseconds delay, std::chrono::milliseconds maxWait,
             std::function<void()> action);
    ~Debounce();
    Debounce(const Debounce&) = delete;
    Debounce& operator=(const Debounce&) = delete;

    void trigger();
    void cancel();
    bool pending() const { return handle_ != 0; }

private:
    void fire();

    FileTasks& tasks_;
    std::chrono::milliseconds delay_;
    std::chrono::milliseconds maxWait_;
    std::function<void()> action_;
    FileTasks::Handle handle_ = 0;
    FileTasks::Clock::time_point firstTrigger_{};
};

} // namespace korvid
