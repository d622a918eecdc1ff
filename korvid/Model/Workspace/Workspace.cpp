/*
 * Carries out structural edits on a project's group tree and on each tab's pane tree, which are
 * replaced by new trees from the split-tree operations. Pane and group creation and wiring go
 * through the hooks. After each edit, the code sets the focused group and pane and asks for a view
 * rebuild, but only for the selected project. Group removal always reassigns focus, so callers
 * that want focus elsewhere set focusedGroupID after removeGroup.
 */
#include "korvid/Model/Workspace/Workspace.h"

namespace korvid {

Workspace::Workspace(ProjectsController& projects, WorkspaceHooks hooks)
    : projects_(projects), hooks_(std::move(hooks)) {}

std::shared_ptr<TabItem> Workspace::makeTerminalTab(Project& project) {
    auto leaf = hooks_.makeLeaf(project.directory);
    // The new tab's single pane is also its focused pane.
    auto tab = std::make_shared<TabItem>(project.name(), SplitTree<PaneLeaf>::leaf(leaf), leaf->id);
    if (hooks_.wireLeaf) hooks_.wireLeaf(*leaf, *tab, project);
    return tab;
}

std::shared_ptr<TabItem> Workspace::openNewTab(Project& project) {
    auto tab = makeTerminalTab(project);
    project.focusedGroup()->tabs.add(tab, true);
    return tab;
}

std::shared_ptr<PaneLeaf> Workspace::splitPane(Project& project, SplitDirection direction) {
    auto group = project.focusedGroup();
    auto tab = group->tabs.selected();
    // Viewer tabs have no pane tree to split.
    if (!tab || tab->isViewer()) return nullptr;
    auto focused = focusedPane(*tab);
    if (!focused) return nullptr;
    auto leaf = hooks_.makeLeaf(project.directory);
    if (hooks_.wireLeaf) hooks_.wireLeaf(*leaf, *tab, project);
    // The focused pane stays first (left or top) and the new pane comes second.
    auto replacement = SplitTree<PaneLeaf>::split(direction, SplitTree<PaneLeaf>::leaf(focused),
                                                  SplitTree<PaneLeaf>::leaf(leaf));
    tab->root = tab->root->replacingLeaf(focused->id, replacement);
    tab->focusedLeafID = leaf->id;
    // Only this group's content changes, so the whole work area is not rebuilt.
    rebuildContentIfSelected(*group, project);
    return leaf;
}

std::shared_ptr<TabGroup> Workspace::splitGroup(Project& project, SplitDirection direction) {
    auto focused = project.focusedGroup();
    auto group = makeGroup(project);
    group->tabs.add(makeTerminalTab(project), true);
    auto replacement = SplitTree<TabGroup>::split(direction, SplitTree<TabGroup>::leaf(focused),
                                                  SplitTree<TabGroup>::leaf(group));
    // The focused group's leaf is swapped for a split holding it and the new group.
    project.groups = project.groups.replacingLeaf(focused->id, replacement);
    project.focusedGroupID = group->id;
    rebuildWorkAreaIfSelected(project);
    return group;
}

void Workspace::removePane(Project& project, TabItem& tab, Uuid leafID) {
    // Ids that are not in this tab are ignored before forgetPane runs.
    if (!tab.root || !tab.root->contains(leafID)) return;
    if (hooks_.forgetPane) hooks_.forgetPane(leafID);
    auto group = project.groupContaining(tab.id);
    if (!group) return;
    // No remaining tree means the pane was the tab's last one, so the tab is closed instead.
    if (auto rest = tab.root->removingLeaf(leafID)) {
        tab.root = *rest;
        // If the stored focus pointed at the removed pane, it moves to the first pane left.
        if (tab.focusedLeafID == leafID) tab.focusedLeafID = rest->firstLeaf()->id;
        if (group->tabs.selectedID() == tab.id) rebuildContentIfSelected(*group, project);
        return;
    }
    // close terminates the tab's remaining panes, then the group is checked for emptiness.
    group->tabs.close(tab.id);
    groupLostTabs(project, *group);
}

void Workspace::groupLostTabs(Project& project, TabGroup& group) {
    if (!group.tabs.empty()) return;
    if (project.groups.isLeaf()) {
        // When the project is not selected, its only group may stay empty.
        if (projects_.isSelected(project)) group.tabs.add(makeTerminalTab(project), true);
        return;
    }
    removeGroup(project, group);
    rebuildWorkAreaIfSelected(project);
}

void Workspace::removeGroup(Project& project, TabGroup& group) {
    // The sibling is taken from the tree before removal, while the group is still in it.
    auto sibling = project.groups.sibling(group.id);
    auto rest = project.groups.removingLeaf(group.id);
    if (!rest) return; // the only group stays
    project.groups = *rest;
    // Focus goes to the first group of the removed group's sibling subtree, or else to the first
    // group of the whole tree.
    project.focusedGroupID = (sibling ? *sibling : project.groups).firstLeaf()->id;
}

bool Workspace::movePane(Project& project, Uuid source, Uuid target, PaneDropZone zone) {
    for (const auto& group : project.groups.leaves()) {
        for (const auto& tab : group->tabs.tabs()) {
            if (!tab->root || !tab->root->contains(target)) continue;
            // The source must be in the same tab: moving() refuses otherwise.
            auto moved = tab->root->moving(source, target, zone);
            // The search stops at the first tab holding the target, so a failed move there is
            // final.
            if (!moved) return false;
            tab->root = *moved;
            tab->focusedLeafID = source;
            project.focusedGroupID = group->id;
            rebuildContentIfSelected(*group, project);
            return true;
        }
    }
    return false;
}

std::optional<Workspace::PanePlace> Workspace::findPane(const Project& project, const Uuid& leafID) {
    for (const auto& group : project.groups.leaves())
        for (const auto& tab : group->tabs.tabs())
            if (tab->root)
                if (auto pane = tab->root->findLeaf(leafID)) return PanePlace{group, tab, pane};
    return std::nullopt;
}

void Workspace::takeOut(TabItem& tab, const Uuid& leafID) {
    auto rest = tab.root->removingLeaf(leafID);
    if (!rest) return;
    tab.root = *rest;
    if (tab.focusedLeafID == leafID) tab.focusedLeafID = rest->firstLeaf()->id;
}

bool Workspace::movePaneToTab(Project& project, Uuid source, Uuid target, PaneDropZone zone) {
    auto from = findPane(project, source);
    auto to = findPane(project, target);
    // Tabs without a pane tree are skipped by findPane, so a viewer target yields nothing here.
    // Two panes of one tab are movePane's case.
    if (!from || !to || from->tab == to->tab) return false;
    auto payload = SplitTree<PaneLeaf>::leaf(from->pane);
    auto stay = SplitTree<PaneLeaf>::leaf(to->pane);
    auto replacement = payloadFirst(zone) ? SplitTree<PaneLeaf>::split(splitDirection(zone), payload, stay)
                                          : SplitTree<PaneLeaf>::split(splitDirection(zone), stay, payload);
    to->tab->root = to->tab->root->replacingLeaf(target, replacement);
    to->tab->focusedLeafID = source;
    // The pane is already inserted in the target tab, so it is only taken out of its old tree
    // here.
    if (from->tab->panes().size() > 1) {
        takeOut(*from->tab, source);
    } else {
        // The tab held only this pane: it goes, its pane lives on.
        from->group->tabs.remove(from->tab->id);
        if (from->group->tabs.empty() && !project.groups.isLeaf()) removeGroup(project, *from->group);
    }
    project.focusedGroupID = to->group->id;
    rebuildWorkAreaIfSelected(project);
    return true;
}

std::shared_ptr<TabItem> Workspace::movePaneToNewTab(Project& project, Uuid leafID, TabGroup& target,
                                                     std::optional<std::size_t> index,
                                                     const std::string& title) {
    auto from = findPane(project, leafID);
    if (!from || !project.groups.contains(target.id)) return nullptr;
    // A single-pane tab moves whole, keeping its own title and ignoring `title`.
    if (from->tab->panes().size() == 1) {
        moveTab(project, from->tab->id, target, index);
        target.tabs.setSelectedID(from->tab->id);
        return from->tab;
    }
    takeOut(*from->tab, leafID);
    auto tab = std::make_shared<TabItem>(title, SplitTree<PaneLeaf>::leaf(from->pane), leafID);
    // The focus is set before insertion, so selection listeners see the target group as focused.
    project.focusedGroupID = target.id;
    if (index)
        target.tabs.insert(tab, std::ptrdiff_t(*index), true);
    else
        target.tabs.add(tab, true);
    // The source tab shows one pane less.
    rebuildWorkAreaIfSelected(project);
    return tab;
}

void Workspace::dropPane(Project& project, Uuid leafID, TabGroup& onto, TabDropZone zone,
                         const std::string& title) {
    auto from = findPane(project, leafID);
    if (!from || !project.groups.contains(onto.id)) return;
    if (zone.isCenter()) {
        movePaneToNewTab(project, leafID, onto, std::nullopt, title);
        return;
    }
    // A pane with companions becomes a tab of its own group first; then its
    // tab splits the target group like a dropped tab.
    auto tab = from->tab;
    // After this, the pane's new tab sits in its old group, and dropTab moves that tab next to the
    // target group.
    if (tab->panes().size() > 1) tab = movePaneToNewTab(project, leafID, *from->group, std::nullopt, title);
    if (tab) dropTab(project, tab->id, onto, zone);
}

void Workspace::moveTab(Project& project, Uuid tabID, TabGroup& target, std::optional<std::size_t> index) {
    auto source = project.groupContaining(tabID);
    if (!source || !project.groups.contains(target.id)) return;
    if (source.get() == &target) {
        // With no index, the tab moves to the end (count). Reordering within one group needs no
        // rebuild of the work area.
        target.tabs.move(tabID, std::ptrdiff_t(index.value_or(target.tabs.count())));
        project.focusedGroupID = target.id;
        return;
    }
    auto tab = source->tabs.remove(tabID);
    if (index)
        target.tabs.insert(tab, std::ptrdiff_t(*index), true);
    else
        target.tabs.add(tab, true);
    // Source and target differ here, so the tree has at least two groups and removeGroup can drop
    // the source.
    if (source->tabs.empty()) removeGroup(project, *source);
    // Set after removeGroup, which would otherwise leave focus on the source's sibling.
    project.focusedGroupID = target.id;
    rebuildWorkAreaIfSelected(project);
}

void Workspace::dropTab(Project& project, Uuid tabID, TabGroup& onto, TabDropZone zone) {
    auto source = project.groupContaining(tabID);
    if (!source || !project.groups.contains(onto.id)) return;
    if (zone.isCenter()) {
        moveTab(project, tabID, onto, std::nullopt);
        return;
    }
    // Splitting off a group's only tab would leave that group empty beside the new one.
    if (onto.tabs.count() == 1 && onto.tabs.tabs().front()->id == tabID) return;
    auto group = makeGroup(project);
    group->tabs.add(source->tabs.remove(tabID), true);
    // The centre case returned above, so an edge is present here.
    auto edge = *zone.edge;
    auto payload = SplitTree<TabGroup>::leaf(group);
    auto stay = project.groups.findLeaf(onto.id);
    auto replacement =
        payloadFirst(edge)
            ? SplitTree<TabGroup>::split(splitDirection(edge), payload, SplitTree<TabGroup>::leaf(stay))
            : SplitTree<TabGroup>::split(splitDirection(edge), SplitTree<TabGroup>::leaf(stay), payload);
    project.groups = project.groups.replacingLeaf(onto.id, replacement);
    // When the source is the target group, the guard above means it kept at least one tab.
    if (source.get() != &onto && source->tabs.empty()) removeGroup(project, *source);
    // Overrides any focus that removeGroup chose.
    project.focusedGroupID = group->id;
    rebuildWorkAreaIfSelected(project);
}

std::shared_ptr<PaneLeaf> Workspace::focusedPane(TabItem& tab,
                                                 const std::optional<Uuid>& firstResponderLeaf) {
    if (!tab.root) return nullptr;
    // Although the method is static, it updates the tab's stored focus when the first-responder
    // pane belongs to this tab.
    if (firstResponderLeaf && tab.root->contains(*firstResponderLeaf))
        tab.focusedLeafID = *firstResponderLeaf;
    if (auto pane = tab.root->findLeaf(tab.focusedLeafID)) return pane;
    // A stored focus id that is no longer in the tree falls back to the first pane.
    return tab.root->firstLeaf();
}

void Workspace::focusPane(Project& project, TabItem& tab, const Uuid& leafID) {
    tab.focusedLeafID = leafID;
    if (auto group = project.groupContaining(tab.id)) project.focusedGroupID = group->id;
}

std::vector<Workspace::FocusTarget> Workspace::focusTargets(const Project& project) {
    std::vector<FocusTarget> targets;
    for (const auto& group : project.groups.leaves()) {
        auto tab = group->tabs.selected();
        // Only the selected tab of each group can show panes on screen, and viewers have none.
        if (!tab || tab->isViewer()) continue;
        for (const auto& pane : tab->panes())
            targets.push_back({group, tab, pane});
    }
    return targets;
}

std::shared_ptr<PaneLeaf>
Workspace::focusNeighbor(Project& project, FocusDirection direction,
                         const std::function<std::optional<Rect>(const Uuid&)>& frameOf) {
    auto tab = project.focusedGroup()->tabs.selected();
    if (!tab) return nullptr;
    auto current = focusedPane(*tab);
    if (!current) return nullptr;
    auto targets = focusTargets(project);
    std::vector<PaneFocus::Candidate> candidates;
    for (const auto& target : targets)
        candidates.push_back({target.pane->id, frameOf(target.pane->id)});
    auto next = PaneFocus::neighbor(current->id, candidates, direction);
    if (!next) return nullptr;
    for (const auto& target : targets) {
        if (target.pane->id != *next) continue;
        // Moving focus into another group also makes that group the focused one.
        target.tab->focusedLeafID = target.pane->id;
        project.focusedGroupID = target.group->id;
        return target.pane;
    }
    return nullptr;
}

std::string Workspace::groupTitle(const TabGroup& group, std::size_t index) {
    // The group's number is its position plus one. At index 1 with tabs a, b and c, the prefix is
    // followed by "2 — a, b …".
    std::string title = "창 " + std::to_string(index + 1);
    const auto& tabs = group.tabs.tabs();
    if (tabs.empty()) return title;
    title += " — " + tabs[0]->displayTitle();
    if (tabs.size() >= 2) title += ", " + tabs[1]->displayTitle();
    if (tabs.size() >= 3) title += " …";
    return title;
}

std::vector<TabsController::GroupChoice> Workspace::otherGroups(const Project& project,
                                                                const Uuid& excluding) {
    std::vector<TabsController::GroupChoice> choices;
    auto groups = project.groups.leaves();
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->id != excluding) choices.push_back({groups[i]->id, groupTitle(*groups[i], i)});
    return choices;
}

std::shared_ptr<TabGroup> Workspace::makeGroup(Project& project) {
    auto group = std::make_shared<TabGroup>();
    if (hooks_.wireGroup) hooks_.wireGroup(*group, project);
    return group;
}

void Workspace::rebuildWorkAreaIfSelected(Project& project) {
    // Unselected projects get no rebuild here.
    if (hooks_.rebuildWorkArea && projects_.isSelected(project)) hooks_.rebuildWorkArea(project);
}

void Workspace::rebuildContentIfSelected(TabGroup& group, Project& project) {
    if (hooks_.rebuildContent && projects_.isSelected(project)) hooks_.rebuildContent(group, project);
}

} // namespace korvid
