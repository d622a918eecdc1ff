/*
 * Each tick turns the shell pids into one process-table snapshot and counts the agent processes
 * below all shells. It reports the count when it changes and the shells with an agent below them
 * on every tick. The timer from start() drives the ticks on the Qt event loop.
 */
#include "korvid/Platform/ClaudeWatcher.h"

#include <QTimer>

#include <unordered_map>

namespace korvid {

ClaudeWatcher::ClaudeWatcher(const ProcessScanner& scanner,
                             std::function<std::vector<std::int32_t>()> shellPids)
    : scanner_(scanner), recognizer_(scanner), shellPids_(std::move(shellPids)) {}

ClaudeWatcher::~ClaudeWatcher() = default;

void ClaudeWatcher::start(std::chrono::milliseconds interval) {
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(interval);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start();
    tick();
}

void ClaudeWatcher::stop() {
    timer_.reset();
}

void ClaudeWatcher::tick() {
    std::vector<std::int32_t> shells;
    if (shellPids_)
        for (auto pid : shellPids_())
            if (pid > 0) shells.push_back(pid);

    std::unordered_set<std::int32_t> present;
    // With no shells there is nothing to scan: the count drops to 0 and an empty presence set is
    // still sent.
    if (shells.empty()) {
        if (activeCount_ != 0) {
            activeCount_ = 0;
            if (onChange) onChange(0);
        }
        if (onPresence) onPresence(present);
        return;
    }

    auto table = scanner_.snapshot();
    // Recognition runs once per process here, and the per-shell pass below reuses it. For example,
    // shells 100 and 200 with an agent 150 under 100 give count 1 and presence {100}.
    std::unordered_map<std::int32_t, bool> agent; // by pid, for every process below a shell
    int count = 0;
    for (const auto& process : ProcessScanner::descendants(shells, table)) {
        bool isAgent = recognizer_.isAgent(process);
        agent[process.pid] = isAgent;
        if (isAgent) ++count;
    }
    if (count != activeCount_) {
        activeCount_ = count;
        if (onChange) onChange(count);
    }
    for (auto shell : shells)
        for (const auto& process : ProcessScanner::descendants({shell}, table))
            if (agent[process.pid]) {
                present.insert(shell);
                break;
            }
    if (onPresence) onPresence(present);
}

} // namespace korvid
