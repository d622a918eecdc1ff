#pragma once
// Where the engine runs deferred work: posted tasks, timers and the clock.
// The engine core only sees this interface; the hosts provide a manual
// executor with a fake clock (tests), a poll loop (headless tools) and a Qt
// executor (the application).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace grelmark {

class Executor {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    // Cancels a scheduled task; cancelling twice, or after it ran, does nothing.
    class Cancellable {
    public:
        Cancellable() = default;
        explicit Cancellable(std::shared_ptr<std::atomic<bool>> flag) : cancelled_(std::move(flag)) {}
        void cancel() {
            if (cancelled_) cancelled_->store(true);
            cancelled_.reset();
        }
        bool pending() const { return cancelled_ && !cancelled_->load(); }

    private:
        std::shared_ptr<std::atomic<bool>> cancelled_;
    };

    virtual ~Executor() = default;

    // Runs `task` soon on the executor's thread.  Safe to call from any thread.
    virtual void post(Task task) = 0;
    // Runs `task` on the executor's thread after `delay`, unless cancelled first.
    virtual Cancellable schedule(Clock::duration delay, Task task) = 0;
    virtual Clock::time_point now() const = 0;
};

} // namespace grelmark
