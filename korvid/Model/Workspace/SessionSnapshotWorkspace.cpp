/*
 * Converts between the live workspace and SessionSnapshot. makeSnapshot walks every project
 * through saveProject and saveTab, asking SnapshotSources for each pane's folder and agent
 * session. restoreSnapshot rebuilds projects through a Restorer that uses the workspace hooks to
 * make and wire groups and panes, then sets the selection, tidies empty groups and works out the
 * sidebar mode. Both directions share saveTree and buildTree, which map a SplitTree and a
 * SnapshotTree node for node.
 */
#include "korvid/Model/Workspace/SessionSnapshotWorkspace.h"

#include "korvid/Model/Agent/ClaudeSessionLedger.h"

namespace korvid {
namespace {

template <typename Leaf, typename LeafData, typename SaveLeaf>
SnapshotTree<LeafData> saveTree(const SplitTree<Leaf>& tree, const SaveLeaf& saveLeaf) {
    // Copies each split's direction and its shared ratio, recursing left then right; leaves go
    // through saveLeaf.
    if (tree.isLeaf()) return SnapshotTree<LeafData>::makeLeaf(saveLeaf(*tree.leafValue()));
    return SnapshotTree<LeafData>::makeSplit(tree.direction(), tree.state()->ratio,
                                             saveTree<Leaf, LeafData>(tree.left(), saveLeaf),
                                             saveTree<Leaf, LeafData>(tree.right(), saveLeaf));
}

template <typename Leaf, typename LeafData, typename MakeLeaf>
SplitTree<Leaf> buildTree(const SnapshotTree<LeafData>& tree, const MakeLeaf& makeLeaf) {
    if (tree.leaf) return SplitTree<Leaf>::leaf(makeLeaf(*tree.leaf));
    // Left before right: leaves are made (and their shells started) in order.
    auto left = buildTree<Leaf>(tree.children.at(0), makeLeaf);
    auto right = buildTree<Leaf>(tree.children.at(1), makeLeaf);
    // Each rebuilt split gets its own new SplitState holding the saved ratio.
    return SplitTree<Leaf>::split(tree.direction, std::make_shared<SplitState>(tree.ratio), std::move(left),
                                  std::move(right));
}

TabSnapshot saveTab(const TabItem& tab, const Project& project, const SnapshotSources& sources) {
    TabSnapshot out;
    out.title = tab.title();
    out.customTitle = tab.customTitle();
    // A viewer tab saves only its path, a terminal tab its pane tree, and a tab with neither just
    // its titles.
    if (tab.isViewer()) {
        out.viewerPath = tab.viewerPath();
    } else if (tab.root) {
        out.root = saveTree<PaneLeaf, PaneLeafSnapshot>(*tab.root, [&](const PaneLeaf& pane) {
            PaneLeafSnapshot leaf;
            if (sources.paneDirectory) leaf.cwd = sources.paneDirectory(pane);
            // When no folder is known for the pane, the project's folder is saved instead, which
            // may itself be none.
            if (!leaf.cwd) leaf.cwd = project.directory;
            if (sources.sessionID) leaf.claudeSessionID = sources.sessionID(pane.id);
            return leaf;
        });
    }
    return out;
}

ProjectSnapshot saveProject(const Project& project, const SnapshotSources& sources) {
    ProjectSnapshot out;
    out.name = project.name();
    out.directoryPath = project.directory;
    // Saves both the group tree and a flat list of every group's tabs, whose selectedTabIndex
    // counts across groups.
    out.groups = saveTree<TabGroup, GroupLeafSnapshot>(project.groups, [&](const TabGroup& group) {
        GroupLeafSnapshot leaf;
        for (const auto& tab : group.tabs.tabs())
            leaf.tabs.push_back(saveTab(*tab, project, sources));
        if (group.tabs.selectedID()) leaf.selectedTabIndex = group.tabs.indexOf(*group.tabs.selectedID());
        return leaf;
    });
    // Example: groups with 3 and 2 tabs, the second focused with its tab 1 selected, give
    // focusedGroupIndex 1 and selectedTabIndex 3 + 1 = 4. If focusedGroupID matches no group,
    // neither index is set.
    std::size_t tabsBefore = 0;
    auto groups = project.groups.leaves();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& tabs = groups[i]->tabs;
        for (const auto& tab : tabs.tabs())
            out.tabs.push_back(saveTab(*tab, project, sources));
        if (groups[i]->id == project.focusedGroupID) {
            out.focusedGroupIndex = i;
            if (tabs.selectedID()) {
                if (auto index = tabs.indexOf(*tabs.selectedID())) out.selectedTabIndex = tabsBefore + *index;
            }
        }
        tabsBefore += tabs.count();
    }
    return out;
}

// Holds references to the workspace hooks and the resume function, so it lives only for one
// restoreSnapshot call.
class Restorer {
public:
    Restorer(Workspace& workspace, const std::function<void(PaneLeaf&, const std::string&)>& resume)
        : hooks_(workspace.hooks()), resume_(resume) {}

    std::shared_ptr<Project> project(const ProjectSnapshot& saved) {
        // The new project comes with one default group, which is kept only when there is no saved
        // group tree.
        auto project = std::make_shared<Project>(saved.name, saved.directoryPath);
        if (saved.groups) {
            project->groups = buildTree<TabGroup>(*saved.groups, [&](const GroupLeafSnapshot& leaf) {
                auto group = std::make_shared<TabGroup>();
                // Each group is wired before its tabs are restored into it.
                if (hooks_.wireGroup) hooks_.wireGroup(*group, *project);
                restoreTabs(*group, *project, leaf.tabs, leaf.selectedTabIndex);
                return group;
            });
            auto groups = project->groups.leaves();
            std::size_t focused = saved.focusedGroupIndex.value_or(0);
            // A missing or out-of-range focus index falls back to the first group.
            project->focusedGroupID = groups[focused < groups.size() ? focused : 0]->id;
        } else {
            // Without a group tree, the flat tab list goes into the default group.
            auto group = project->groups.firstLeaf();
            if (hooks_.wireGroup) hooks_.wireGroup(*group, *project);
            restoreTabs(*group, *project, saved.tabs, saved.selectedTabIndex);
        }
        return project;
    }

private:
    void restoreTabs(TabGroup& group, Project& project, const std::vector<TabSnapshot>& tabs,
                     std::optional<std::size_t> selected) {
        for (const auto& saved : tabs) {
            std::shared_ptr<TabItem> tab;
            if (saved.viewerPath) {
                tab = TabItem::viewer(*saved.viewerPath);
            } else if (saved.root) {
                auto root = buildTree<PaneLeaf>(
                    *saved.root, [&](const PaneLeafSnapshot& leaf) { return makePane(leaf, project); });
                // The first pane in left-to-right tree order starts focused.
                tab = std::make_shared<TabItem>(saved.title, root, root.firstLeaf()->id);
                if (hooks_.wireLeaf) {
                    for (const auto& pane : tab->panes())
                        hooks_.wireLeaf(*pane, *tab, project);
                }
            } else {
                // A saved tab with neither a viewer path nor a pane tree is dropped.
                continue;
            }
            tab->setCustomTitle(saved.customTitle);
            // Added without selecting; one selection is made after all tabs are in.
            group.tabs.add(tab, false);
        }
        if (group.tabs.empty()) return;
        // A missing or out-of-range index selects the first tab: with 3 tabs, an index of 5
        // selects index 0.
        group.tabs.select(selected && *selected < group.tabs.count() ? *selected : 0);
    }

    std::shared_ptr<PaneLeaf> makePane(const PaneLeafSnapshot& saved, const Project& project) {
        // A pane with no saved folder starts in the project's folder.
        auto pane = hooks_.makeLeaf(saved.cwd ? saved.cwd : project.directory);
        // Resumes only when claudeResumeCommand accepts the id and a resume function was given.
        if (saved.claudeSessionID && claudeResumeCommand(*saved.claudeSessionID) && resume_)
            resume_(*pane, *saved.claudeSessionID);
        return pane;
    }

    const WorkspaceHooks& hooks_;
    const std::function<void(PaneLeaf&, const std::string&)>& resume_;
};

} // namespace

SessionSnapshot makeSnapshot(const ProjectsController& projects, SidebarMode sidebarMode, double sidebarWidth,
                             const SnapshotSources& sources) {
    SessionSnapshot out;
    const auto& list = projects.projects();
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.projects.push_back(saveProject(*list[i], sources));
        // selectedProjectIndex stays empty when no listed project is selected.
        if (projects.selectedID() == list[i]->id) out.selectedProjectIndex = i;
    }
    // Both the boolean and the mode code are written; restoreSnapshot prefers the code whenever it
    // recognizes it.
    out.sidebarCollapsed = sidebarMode == SidebarMode::compact;
    out.sidebarMode = std::string(code(sidebarMode));
    out.sidebarWidth = sidebarWidth;
    return out;
}

RestoredSidebar
restoreSnapshot(const SessionSnapshot& snapshot, Workspace& workspace,
                const std::function<void(PaneLeaf&, const std::string& sessionID)>& resumeSession) {
    Restorer restorer(workspace, resumeSession);
    auto& projects = workspace.projects();
    std::vector<std::shared_ptr<Project>> restored;
    for (const auto& saved : snapshot.projects) {
        restored.push_back(restorer.project(saved));
        // Added unselected so each add fires only onProjectsChanged; the selection is set once
        // afterwards.
        projects.add(restored.back(), false);
    }
    // An out-of-range index leaves the selection as it was.
    if (snapshot.selectedProjectIndex && *snapshot.selectedProjectIndex < restored.size())
        projects.setSelectedID(restored[*snapshot.selectedProjectIndex]->id);
    // After the selection: the selected project's only group, when empty,
    // gets a fresh tab; other empty groups go.
    for (const auto& project : restored) {
        for (const auto& group : project->groups.leaves())
            workspace.groupLostTabs(*project, *group);
    }

    RestoredSidebar sidebar;
    sidebar.width = snapshot.sidebarWidth;
    bool collapsed = snapshot.sidebarCollapsed.value_or(false);
    // A recognized mode code decides alone; otherwise the saved boolean or a code of "hidden"
    // gives compact, else full. Example: "hidden" with collapsed false gives compact.
    if (snapshot.sidebarMode) {
        if (auto mode = sidebarModeFromCode(*snapshot.sidebarMode)) {
            sidebar.mode = *mode;
            return sidebar;
        }
        collapsed = collapsed || *snapshot.sidebarMode == "hidden";
    }
    sidebar.mode = collapsed ? SidebarMode::compact : SidebarMode::full;
    return sidebar;
}

} // namespace korvid
