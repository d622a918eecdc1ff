#pragma once
// Between the live workspace and its saved form: taking a snapshot of the
// projects, groups, tabs and panes, and building them again from one.

#include "korvid/Model/Workspace/SessionSnapshot.h"
#include "korvid/Model/Workspace/SidebarState.h"
#include "korvid/Model/Workspace/Workspace.h"

#include <functional>
#include <optional>
#include <string>

namespace korvid {

struct SnapshotSources {
    // The folder the pane's shell is in now; nothing when it cannot be read
    // (the project's folder is saved instead).
    std::function<std::optional<std::string>(const PaneLeaf&)> paneDirectory;
    // The agent session last seen in the pane.
    std::function<std::optional<std::string>(const Uuid& leafID)> sessionID;
};

SessionSnapshot makeSnapshot(const ProjectsController& projects, SidebarMode sidebarMode, double sidebarWidth,
                             const SnapshotSources& sources);

struct RestoredSidebar {
    SidebarMode mode = SidebarMode::full;
    std::optional<double> width;
};

// Appends the snapshot's projects to the workspace, making panes and wiring
// groups and panes through the workspace's hooks, and selects the saved
// project.  `resumeSession` is called for each new pane that had a
// resumable agent session (the caller records it and types the resume
// command).  A group left without tabs follows the workspace's rule for
// groups that lost their tabs.
RestoredSidebar
restoreSnapshot(const SessionSnapshot& snapshot, Workspace& workspace,
                const std::function<void(PaneLeaf&, const std::string& sessionID)>& resumeSession);

} // namespace korvid
