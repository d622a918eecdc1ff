/*
 * Maps panes' shell processes to agent processes. forEachShell walks projects, tabs and panes in
 * order, and all three lookups share it. find takes one process snapshot per call and matches an
 * event by pid first and by the agent's working directory second, stopping at the first matching
 * pane. shellPids and leafIDs walk every pane to convert between pane IDs and shell pids for the
 * watcher.
 */
#include "korvid/Platform/ClaudePaneFinder.h"

#include "korvid/Model/Agent/ClaudeProcess.h"

#include <algorithm>

namespace korvid {

namespace {

// Calls `visit(project, tab, pane, shellPid)` for every pane with a running
// shell, in workspace order, until it returns true.
template <typename Visit>
void forEachShell(const ProjectsController& projects, Visit visit) {
    for (const auto& project : projects.projects())
        for (const auto& tab : project->allTabs())
            for (const auto& pane : tab->panes()) {
                auto* session = pane->session();
                if (!session) continue;
                std::int32_t shell = session->shellPid();
                // Panes with no session or no positive shell pid take part in no lookup.
                if (shell <= 0) continue;
                if (visit(*project, *tab, *pane, shell)) return;
            }
}

} // namespace

bool ClaudePaneFinder::isAgent(const ProcInfo& process) const {
    // The argument list is passed as a callable, so it is read only if matches asks for it.
    return ClaudeProcess::matches(process.comm, [&] { return scanner_.argv(process.pid); });
}

std::optional<ClaudeNotificationManager::LeafMatch> ClaudePaneFinder::find(const ProjectsController& projects,
                                                                           const ClaudeEvent& event) const {
    auto table = scanner_.snapshot();
    std::optional<ClaudeNotificationManager::LeafMatch> match;
    forEachShell(projects, [&](const Project& project, const TabItem& tab, const PaneLeaf& pane,
                               std::int32_t shell) {
        auto below = ProcessScanner::descendants({shell}, table);
        bool found = std::any_of(below.begin(), below.end(), [&](const ProcInfo& p) {
            return std::find(event.claudePids.begin(), event.claudePids.end(), p.pid) !=
                   event.claudePids.end();
        });
        // The directory fallback runs only when the pid test failed and the event carries a cwd.
        // For example, event pids {4120} running under shell 100 match that pane at once, while an
        // event whose pids run under no shell but whose cwd is /src matches the first pane with an
        // agent working in /src.
        if (!found && event.cwd) {
            found = std::any_of(below.begin(), below.end(), [&](const ProcInfo& p) {
                return isAgent(p) && scanner_.currentDirectory(p.pid) == *event.cwd;
            });
        }
        if (found)
            match =
                ClaudeNotificationManager::LeafMatch{pane.id, project.name() + " · " + tab.displayTitle()};
        return found;
    });
    return match;
}

std::vector<std::int32_t> ClaudePaneFinder::shellPids(const ProjectsController& projects) {
    std::vector<std::int32_t> pids;
    forEachShell(projects, [&](const Project&, const TabItem&, const PaneLeaf&, std::int32_t shell) {
        pids.push_back(shell);
        return false;
    });
    return pids;
}

std::unordered_set<Uuid> ClaudePaneFinder::leafIDs(const ProjectsController& projects,
                                                   const std::unordered_set<std::int32_t>& shells) {
    std::unordered_set<Uuid> ids;
    forEachShell(projects, [&](const Project&, const TabItem&, const PaneLeaf& pane, std::int32_t shell) {
        if (shells.count(shell)) ids.insert(pane.id);
        return false;
    });
    return ids;
}

} // namespace korvid
