/*
 * Finds panes by id across the project, group, tab and pane levels held by a ProjectsController.
 * It also lists the panes the selected project shows, and brings a pane forward by setting
 * selection and focus along the path that locate returns.
 */
#include "korvid/Model/Workspace/PaneLocator.h"

#include "korvid/Model/Workspace/Workspace.h"

namespace korvid {

std::optional<PaneLocator::Location> PaneLocator::locate(const ProjectsController& projects,
                                                         const Uuid& leafID) {
    // Walks projects, then group leaves in tree order, then tabs, then panes, and returns the
    // first pane whose id matches; every call is a full scan.
    for (const auto& project : projects.projects())
        for (const auto& group : project->groups.leaves())
            for (const auto& tab : group->tabs.tabs())
                for (const auto& pane : tab->panes())
                    if (pane->id == leafID) return Location{project, group, tab, pane};
    return std::nullopt;
}

std::vector<Uuid> PaneLocator::shownLeafIDs(const ProjectsController& projects) {
    std::vector<Uuid> ids;
    auto project = projects.selected();
    // With no selected project the list is empty.
    if (!project) return ids;
    for (const auto& target : Workspace::focusTargets(*project))
        ids.push_back(target.pane->id);
    return ids;
}

bool PaneLocator::select(ProjectsController& projects, const Uuid& leafID) {
    auto location = locate(projects, leafID);
    if (!location) return false;
    // setSelectedID fires onSelectionChanged only when the project actually changes.
    projects.setSelectedID(location->project->id);
    location->group->tabs.setSelectedID(location->tab->id);
    location->project->focusedGroupID = location->group->id;
    location->tab->focusedLeafID = leafID;
    return true;
}

} // namespace korvid
