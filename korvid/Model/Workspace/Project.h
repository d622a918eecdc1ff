#pragma once
// A project: a folder the user works in, with its area split into tab groups.

#include "korvid/Model/Workspace/SplitTree.h"
#include "korvid/Model/Workspace/TabGroup.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvid {

class Project {
public:
    // Starts with one empty tab group, which is the focused group.
    Project(std::string name, std::optional<std::string> directory, Uuid id = Uuid::random());
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    const Uuid id;
    // A project without a folder cannot be removed.
    const std::optional<std::string> directory;

    const std::string& name() const { return name_; }
    // Calls onChange when the name changes.
    void setName(std::string name);

    SplitTree<TabGroup> groups;
    // May name a group that no longer exists; focusedGroup() falls back.
    Uuid focusedGroupID;

    // The group whose id is focusedGroupID, else the first group.
    std::shared_ptr<TabGroup> focusedGroup() const;
    std::shared_ptr<TabGroup> group(const Uuid& id) const { return groups.findLeaf(id); }
    // The group whose tab list holds the tab.
    std::shared_ptr<TabGroup> groupContaining(const Uuid& tabID) const;
    // Tabs of every group, groups in tree order.
    TabList allTabs() const;
    std::vector<Uuid> allLeafIDs() const;
    // Ends the child process of every pane of every tab.
    void terminateAllPanes() const;

    std::function<void()> onChange;

private:
    std::string name_;
};

} // namespace korvid
