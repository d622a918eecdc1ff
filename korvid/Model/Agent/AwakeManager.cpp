/*
 * Holds at most one display-sleep inhibition: reevaluate takes it when the switch is on and at
 * least one agent runs, and releases it when either stops being true. setClaudeCount and the
 * settings switch both lead into reevaluate.
 */
#include "korvid/Model/Agent/AwakeManager.h"

#include "korvid/Model/Support/AppLog.h"

namespace korvid {

AwakeManager::~AwakeManager() {
    if (holding_) inhibitor_.uninhibit(assertionID_);
}

void AwakeManager::reevaluate() {
    if (autoEnabled_ && claudeCount_ > 0 && !holding_) {
        // If the desktop refuses, holding_ stays false, so the next reevaluate tries again.
        if (auto cookie = inhibitor_.inhibit(std::string(reason))) {
            assertionID_ = *cookie;
            holding_ = true;
            appLog("awake: 획득 (claude " + std::to_string(claudeCount_) + "개)");
        }
    } else if (holding_ && !(autoEnabled_ && claudeCount_ > 0)) {
        inhibitor_.uninhibit(assertionID_);
        assertionID_ = 0;
        holding_ = false;
        appLog("awake: 해제");
    }
    // Called on every reevaluate, even when nothing was taken or released.
    if (onStateChanged) onStateChanged();
}

void AwakeManager::setClaudeCount(int count) {
    claudeCount_ = count;
    reevaluate();
}

} // namespace korvid
