#pragma once
// FileTasks on a hand-turned clock: scheduled work runs when the test
// advances time, posted and background work when it drains the queues.

#include "korvid/Model/Files/FileTasks.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace korvid::test {

class ManualFileTasks : public FileTasks {
public:
    Handle schedule(std::chrono::milliseconds delay, std::function<void()> work) override {
        Handle handle = ++last_;
        timers_.emplace(handle, Timer{now_ + delay, std::move(work)});
        return handle;
    }
    void cancel(Handle handle) override { timers_.erase(handle); }
    void post(std::function<void()> work) override {
        std::lock_guard guard(lock_);
        posted_.push_back(std::move(work));
    }
    void background(std::function<void()> work) override { background_.push_back(std::move(work)); }
    Clock::time_point now() const override { return now_; }

    // Runs the timers that fall due, in order of their time.
    void advance(std::chrono::milliseconds by) {
        auto until = now_ + by;
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= until && (next == timers_.end() || it->second.due < next->second.due))
                    next = it;
            if (next == timers_.end()) break;
            now_ = next->second.due;
            auto work = std::move(next->second.work);
            timers_.erase(next);
            work();
        }
        now_ = until;
    }
    // Runs the background jobs, then what they posted back.
    void drain() {
        while (!background_.empty() || !postedEmpty()) {
            while (!background_.empty()) {
                auto work = std::move(background_.front());
                background_.pop_front();
                work();
            }
            std::deque<std::function<void()>> posted;
            {
                std::lock_guard guard(lock_);
                posted.swap(posted_);
            }
            for (auto& work : posted)
                work();
        }
    }
    std::size_t pendingBackground() const { return background_.size(); }
    // Runs only the next background job (its posted result stays queued).
    void runOneBackground() {
        auto work = std::move(background_.front());
        background_.pop_front();
        work();
    }
    void runPosted() {
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard guard(lock_);
            posted.swap(posted_);
        }
        for (auto& work : posted)
            work();
    }

private:
    bool postedEmpty() {
        std::lock_guard guard(lock_);
        return posted_.empty();
    }
    struct Timer {
        Clock::time_point due;
        std::function<void()> work;
    };
    Clock::time_point now_{};
    Handle last_ = 0;
    std::map<Handle, Timer> timers_;
    std::deque<std::function<void()>> background_;
    std::mutex lock_;
    std::deque<std::function<void()>> posted_;
};

} // namespace korvid::test
