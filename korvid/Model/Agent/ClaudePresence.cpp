/*
 * Keeps the set of pane ids where the agent runs and calls onChange only when that set really
 * changes, whether mark adds one id or replace swaps in the whole set.
 */
#include "korvid/Model/Agent/ClaudePresence.h"

namespace korvid {

void ClaudePresence::mark(const Uuid& leafID) {
    // insert reports false for an id that is already marked, so repeated events from the same pane
    // do not call onChange.
    if (leafIDs_.insert(leafID).second && onChange) onChange();
}

bool ClaudePresence::contains(const std::vector<Uuid>& anyOf) const {
    for (const auto& id : anyOf)
        if (leafIDs_.count(id)) return true;
    return false;
}

void ClaudePresence::replace(std::unordered_set<Uuid> leafIDs) {
    if (leafIDs == leafIDs_) return;
    leafIDs_ = std::move(leafIDs);
    if (onChange) onChange();
}

} // namespace korvid
