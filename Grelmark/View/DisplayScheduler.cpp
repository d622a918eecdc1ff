/*
 * Decides when display_ runs: at once after recent user input or when synchronized output ends,
 * otherwise through at most one pending executor task. pending_ is the only shared state;
 * displayNow cancels it so a scheduled frame does not repeat one just shown.
 */
#include "Grelmark/View/DisplayScheduler.h"

#include <algorithm>

namespace grelmark {

DisplayScheduler::DisplayScheduler(Executor& executor, std::function<void()> display,
                                   std::function<bool()> synchronized)
    : executor_(executor), display_(std::move(display)), synchronized_(std::move(synchronized)) {}

DisplayScheduler::~DisplayScheduler() {
    // Cancelled so the task cannot run after this object is gone.
    pending_.cancel();
}

void DisplayScheduler::userInput() {
    lastUserInput_ = executor_.now();
}

void DisplayScheduler::outputArrived() {
    if (synchronized_()) return;
    if (lastUserInput_ && executor_.now() - *lastUserInput_ <= interactiveWindow) {
        displayNow();
        return;
    }
    if (pending_.pending()) return;
    // For example, a frame cost of 10 ms gives a 30 ms delay.
    pending_ = executor_.schedule(std::max(frameInterval, 3 * frameCost_), [this] {
        // Cleared first, so output arriving during display_ can schedule the next frame.
        pending_ = {};
        if (!synchronized_()) display_();
    });
}

void DisplayScheduler::synchronizedOutputEnded() {
    if (synchronized_()) return;
    displayNow();
}

void DisplayScheduler::displayNow() {
    pending_.cancel();
    display_();
}

} // namespace grelmark
