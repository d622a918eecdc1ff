/*
 * Batches model changes into one save per timer run, with pending_ telling whether the timer is
 * armed; saveNow cancels that run and saves at once.
 */
#include "korvid/Model/Workspace/SessionSaveScheduler.h"

namespace korvid {

SessionSaveScheduler::SessionSaveScheduler(SaveTimer& timer, std::function<void()> save,
                                           std::chrono::milliseconds delay)
    : timer_(timer), save_(std::move(save)), delay_(delay) {}

void SessionSaveScheduler::modelChanged() {
    if (pending_) return;
    pending_ = true;
    timer_.start(delay_, [this] {
        // Cleared before saving, so a change made during the save arms a new run.
        pending_ = false;
        if (save_) save_();
    });
}

void SessionSaveScheduler::saveNow() {
    if (pending_) timer_.cancel();
    pending_ = false;
    if (save_) save_();
}

} // namespace korvid
