#pragma once
// Finds the pane an agent event came from, and maps process scans to panes.
// A pane matches an event when one of the event's process ids runs under
// the pane's shell, or else when an agent process under the shell works in
// the event's directory.  Panes are walked in workspace order (projects,
// their tabs, each tab's panes) and the first match wins.

#include "korvid/Model/Agent/ClaudeEvent.h"
#include "korvid/Model/Agent/ClaudeNotificationManager.h"
#include "korvid/Model/Workspace/ProjectsController.h"
#include "korvid/Platform/ProcessScanner.h"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace korvid {

class ClaudePaneFinder {
public:
    explicit ClaudePaneFinder(const ProcessScanner& scanner) : scanner_(scanner) {}

    std::optional<ClaudeNotificationManager::LeafMatch> find(const ProjectsController& projects,
                                                             const ClaudeEvent& event) const;

    // Whether the process is the agent (by name, or a runtime whose
    // arguments name it).
    bool isAgent(const ProcInfo& process) const;

    // The shell pid of every pane that has one, in workspace order.
    static std::vector<std::int32_t> shellPids(const ProjectsController& projects);
    // The panes whose shell is among `shells`.
    static std::unordered_set<Uuid> leafIDs(const ProjectsController& projects,
                                            const std::unordered_set<std::int32_t>& shells);

private:
    const ProcessScanner& scanner_;
};

} // namespace korvid
