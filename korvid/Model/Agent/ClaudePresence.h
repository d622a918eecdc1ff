#pragma once
// The panes in which the agent is known to run.  Each process scan replaces
// the whole set, so a pane whose agent exited loses its mark at the next
// scan; an event from a pane marks it at once.

#include "korvid/Model/Support/Uuid.h"

#include <functional>
#include <unordered_set>
#include <vector>

namespace korvid {

class ClaudePresence {
public:
    const std::unordered_set<Uuid>& leafIDs() const { return leafIDs_; }

    void mark(const Uuid& leafID);
    bool contains(const std::vector<Uuid>& anyOf) const;
    // Calls onChange only when the set differs.
    void replace(std::unordered_set<Uuid> leafIDs);

    std::function<void()> onChange;

private:
    std::unordered_set<Uuid> leafIDs_;
};

} // namespace korvid
