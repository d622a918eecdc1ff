/*
 * Debounce keeps at most one FileTasks timer: each trigger replaces it, with the deadline capped
 * from the first unanswered trigger, and fire clears the handle before the action runs.
 */
#include "korvid/Model/Files/FileTasks.h"

#include <algorithm>

namespace korvid {

Debounce::Debounce(FileTasks& tasks, std::chrono::milliseconds delay, std::chrono::milliseconds maxWait,
                   std::function<void()> action)
    : tasks_(tasks), delay_(delay), maxWait_(maxWait), action_(std::move(action)) {}

Debounce::~Debounce() {
    cancel();
}

void Debounce::trigger() {
    auto now = tasks_.now();
    if (handle_ == 0)
        firstTrigger_ = now;
    else
        tasks_.cancel(handle_);
    // Triggers at 0 and 1400 ms with delay 300 and maxWait 1500 give the deadline min(1700, 1500)
    // = 1500.
    auto deadline = std::min(now + delay_, firstTrigger_ + maxWait_);
    auto wait =
        std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    handle_ = tasks_.schedule(wait, [this] { fire(); });
}

void Debounce::cancel() {
    if (handle_ != 0) tasks_.cancel(handle_);
    handle_ = 0;
}

void Debounce::fire() {
    handle_ = 0;
    if (action_) action_();
}

} // namespace korvid
