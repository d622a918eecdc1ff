#pragma once
// Counts the agent processes under the panes' shells at a fixed interval
// (the keep-awake manager and the status bar use the count) and reports the
// shells that have an agent below them (presence marks).

#include "korvid/Platform/ClaudePaneFinder.h"
#include "korvid/Platform/ProcessScanner.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QTimer;

namespace korvid {

class ClaudeWatcher {
public:
    ClaudeWatcher(const ProcessScanner& scanner, std::function<std::vector<std::int32_t>()> shellPids);
    ~ClaudeWatcher();
    ClaudeWatcher(const ClaudeWatcher&) = delete;
    ClaudeWatcher& operator=(const ClaudeWatcher&) = delete;

    // Replaces any earlier timer with one of `interval` on the Qt event
    // loop, and ticks once at once.
    void start(std::chrono::milliseconds interval);
    void stop();
    void tick();

    int activeCount() const { return activeCount_; }

    // The count changed.
    std::function<void(int)> onChange;
    // The shells with an agent below them, after every tick.
    std::function<void(const std::unordered_set<std::int32_t>&)> onPresence;

private:
    const ProcessScanner& scanner_;
    ClaudePaneFinder recognizer_;
    std::function<std::vector<std::int32_t>()> shellPids_;
    std::unique_ptr<QTimer> timer_;
    int activeCount_ = 0;
};

} // namespace korvid
