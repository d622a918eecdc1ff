#pragma once
// The structural operations on the workspace: new tabs, splitting panes and
// the window, removing panes and emptied groups, moving panes and tabs,
// dropping tabs on groups, focus, and the titles of groups.  The
// application supplies pane creation and wiring through WorkspaceHooks and
// rebuilds its views when asked to.

#include "korvid/Model/Workspace/PaneFocus.h"
#include "korvid/Model/Workspace/ProjectsController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvid {

struct WorkspaceHooks {
    // Makes a pane whose shell starts in the directory (a project's folder,
    // or none); required.
    std::function<std::shared_ptr<PaneLeaf>(const std::optional<std::string>& directory)> makeLeaf;
    // Installs the application's callbacks on a new group or pane.
    std::function<void(TabGroup&, Project&)> wireGroup;
    std::function<void(PaneLeaf&, TabItem&, Project&)> wireLeaf;
    // A pane left the workspace: clear its attention marks and its agent
    // session entry.
    std::function<void(const Uuid& leafID)> forgetPane;
    // Views of the selected project that must be built again.
    std::function<void(Project&)> rebuildWorkArea;
    std::function<void(TabGroup&, Project&)> rebuildContent;
};

class Workspace {
public:
    Workspace(ProjectsController& projects, WorkspaceHooks hooks);

    ProjectsController& projects() { return projects_; }
    const WorkspaceHooks& hooks() const { return hooks_; }

    // A terminal tab with one pane in the project's folder, titled with the
    // project's name.
    std::shared_ptr<TabItem> makeTerminalTab(Project& project);
    // Adds a new terminal tab to the focused group and selects it.
    std::shared_ptr<TabItem> openNewTab(Project& project);

    // Splits the focused pane of the focused group's selected tab; the new
    // pane goes right (horizontal) or below (vertical) and takes the focus.
    // Returns the new pane; nothing for a viewer tab or no tab.
    std::shared_ptr<PaneLeaf> splitPane(Project& project, SplitDirection direction);
    // Splits the focused group, putting a new group with a new terminal tab
    // right of or below it.
    std::shared_ptr<TabGroup> splitGroup(Project& project, SplitDirection direction);

    // A pane's process ended or the user closed it.  The tab's last pane
    // closes the tab.
    void removePane(Project& project, TabItem& tab, Uuid leafID);
    // After a group lost tabs: an empty group goes, except the project's
    // only group, which gets a new tab when the project is selected.
    void groupLostTabs(Project& project, TabGroup& group);

    // Moves a pane beside another pane of the same tab; false when the move
    // is impossible (same pane, panes of different tabs, unknown ids).
    bool movePane(Project& project, Uuid source, Uuid target, PaneDropZone zone);
    // Moves a pane beside a pane of another tab of the project (another
    // group's tab, say); its session goes with it, still running.  A tab
    // left without panes leaves its group (the group-lost-tabs rule).
    // False for a viewer target, unknown ids, or panes of the same tab
    // (movePane's case).
    bool movePaneToTab(Project& project, Uuid source, Uuid target, PaneDropZone zone);
    // Takes a pane out of its tab into a tab of its own in `target` at an
    // insertion index (or the end), selected and titled `title`.  A pane
    // that is its tab's only one moves with its tab.  Returns the pane's
    // tab; nothing for an unknown pane or group.
    std::shared_ptr<TabItem> movePaneToNewTab(Project& project, Uuid leafID, TabGroup& target,
                                              std::optional<std::size_t> index, const std::string& title);
    // A pane dropped on a group's content area: the centre makes it a tab
    // of the group, an edge a new group beside it holding the pane's tab.
    void dropPane(Project& project, Uuid leafID, TabGroup& onto, TabDropZone zone, const std::string& title);
    // Moves a tab to a group (its own or another) at an insertion index, or
    // to the end.
    void moveTab(Project& project, Uuid tabID, TabGroup& target, std::optional<std::size_t> index);
    // A tab dropped on a group's content area: the centre joins the group,
    // an edge splits the group with a new group holding the tab.
    void dropTab(Project& project, Uuid tabID, TabGroup& onto, TabDropZone zone);

    // The tab's focused pane, first taking the pane whose view has the
    // keyboard focus (if it is one of the tab's); falls back to the first
    // pane; nothing for a viewer tab.
    static std::shared_ptr<PaneLeaf> focusedPane(TabItem& tab,
                                                 const std::optional<Uuid>& firstResponderLeaf = {});
    // Makes the pane the tab's focused pane and the tab's group the focused
    // group.
    void focusPane(Project& project, TabItem& tab, const Uuid& leafID);

    struct FocusTarget {
        std::shared_ptr<TabGroup> group;
        std::shared_ptr<TabItem> tab;
        std::shared_ptr<PaneLeaf> pane;
    };
    // The panes of the selected terminal tab of every group, groups in tree
    // order and panes in leaf order.
    static std::vector<FocusTarget> focusTargets(const Project& project);
    // Finds the neighbour of the focused group's focused pane and focuses
    // it.  `frameOf` gives a pane view's frame in window coordinates (none
    // when it is not in a window).
    std::shared_ptr<PaneLeaf> focusNeighbor(Project& project, FocusDirection direction,
                                            const std::function<std::optional<Rect>(const Uuid&)>& frameOf);

    // "창 2 — a, b …": the group's position (from 0) plus one, and the
    // display titles of its first two tabs.
    static std::string groupTitle(const TabGroup& group, std::size_t index);
    // The move-to-group targets offered by a group's tab menu.
    static std::vector<TabsController::GroupChoice> otherGroups(const Project& project,
                                                                const Uuid& excluding);

private:
    struct PanePlace {
        std::shared_ptr<TabGroup> group;
        std::shared_ptr<TabItem> tab;
        std::shared_ptr<PaneLeaf> pane;
    };
    static std::optional<PanePlace> findPane(const Project& project, const Uuid& leafID);
    // Takes the pane out of its tab, which keeps its other panes.
    static void takeOut(TabItem& tab, const Uuid& leafID);
    std::shared_ptr<TabGroup> makeGroup(Project& project);
    void removeGroup(Project& project, TabGroup& group);
    void rebuildWorkAreaIfSelected(Project& project);
    void rebuildContentIfSelected(TabGroup& group, Project& project);

    ProjectsController& projects_;
    WorkspaceHooks hooks_;
};

} // namespace korvid
