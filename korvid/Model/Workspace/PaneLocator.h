#pragma once
// Where a pane sits in the workspace, which panes the user is looking at,
// and bringing a pane forward (a click on one of its notifications).

#include "korvid/Model/Workspace/ProjectsController.h"

#include <memory>
#include <optional>
#include <vector>

namespace korvid {

class PaneLocator {
public:
    struct Location {
        std::shared_ptr<Project> project;
        std::shared_ptr<TabGroup> group;
        std::shared_ptr<TabItem> tab;
        std::shared_ptr<PaneLeaf> pane;
    };
    static std::optional<Location> locate(const ProjectsController& projects, const Uuid& leafID);

    // The panes of the selected terminal tab of every group of the selected
    // project: what the window shows (when it is active and key).
    static std::vector<Uuid> shownLeafIDs(const ProjectsController& projects);

    // Selects the pane's project, its group's tab and focuses the pane in
    // it.  False when the pane is gone.
    static bool select(ProjectsController& projects, const Uuid& leafID);
};

} // namespace korvid
