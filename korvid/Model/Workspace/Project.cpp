/*
 * Builds a project around a split tree of tab groups and answers questions over its groups' tabs
 * and panes, walking groups in tree order.
 */
#include "korvid/Model/Workspace/Project.h"

namespace korvid {

namespace {

SplitTree<TabGroup> singleGroup() {
    return SplitTree<TabGroup>::leaf(std::make_shared<TabGroup>());
}

} // namespace

// groups is declared before focusedGroupID, so the tree already exists when firstLeaf() supplies
// the initial focus.
Project::Project(std::string name, std::optional<std::string> directory, Uuid id)
    : id(id), directory(std::move(directory)), groups(singleGroup()), focusedGroupID(groups.firstLeaf()->id),
      name_(std::move(name)) {}

void Project::setName(std::string name) {
    // An unchanged name returns early, so onChange fires only on a real change.
    if (name == name_) return;
    name_ = std::move(name);
    if (onChange) onChange();
}

std::shared_ptr<TabGroup> Project::focusedGroup() const {
    // findLeaf yields null for a stale id, which triggers the fallback.
    if (auto focused = groups.findLeaf(focusedGroupID)) return focused;
    return groups.firstLeaf();
}

std::shared_ptr<TabGroup> Project::groupContaining(const Uuid& tabID) const {
    for (const auto& group : groups.leaves())
        if (group->tabs.indexOf(tabID)) return group;
    return nullptr;
}

TabList Project::allTabs() const {
    TabList all;
    for (const auto& group : groups.leaves())
        all.insert(all.end(), group->tabs.tabs().begin(), group->tabs.tabs().end());
    return all;
}

std::vector<Uuid> Project::allLeafIDs() const {
    std::vector<Uuid> ids;
    for (const auto& tab : allTabs())
        for (const auto& pane : tab->panes())
            ids.push_back(pane->id);
    return ids;
}

void Project::terminateAllPanes() const {
    for (const auto& tab : allTabs())
        tab->terminatePanes();
}

} // namespace korvid
