#pragma once
// The saved workspace: projects, their tab-group trees, tabs, pane trees
// with each pane's folder and agent session, the selection and the sidebar.
// Plain values with a JSON coding; decoding is all or nothing, and whatever
// it accepts is already within bounds (ratios clamped, trees bounded, session
// ids safe to type into a shell).

#include "korvid/Model/Workspace/WorkspaceTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

// A split tree as saved: a leaf's data, or a split with exactly two children.
template <typename LeafData>
struct SnapshotTree {
    std::optional<LeafData> leaf; // none: a split
    SplitDirection direction = SplitDirection::horizontal;
    double ratio = 0.5;
    std::vector<SnapshotTree> children; // left and right of a split

    static SnapshotTree makeLeaf(LeafData data) {
        SnapshotTree tree;
        tree.leaf = std::move(data);
        return tree;
    }
    static SnapshotTree makeSplit(SplitDirection direction, double ratio, SnapshotTree left,
                                  SnapshotTree right) {
        SnapshotTree tree;
        tree.direction = direction;
        tree.ratio = ratio;
        tree.children.push_back(std::move(left));
        tree.children.push_back(std::move(right));
        return tree;
    }
    friend bool operator==(const SnapshotTree&, const SnapshotTree&) = default;
};

struct PaneLeafSnapshot {
    std::optional<std::string> cwd;
    std::optional<std::string> claudeSessionID;
    friend bool operator==(const PaneLeafSnapshot&, const PaneLeafSnapshot&) = default;
};
using PaneSnapshot = SnapshotTree<PaneLeafSnapshot>;

struct TabSnapshot {
    std::string title;
    std::optional<PaneSnapshot> root;
    std::optional<std::string> viewerPath;
    std::optional<std::string> customTitle;
    friend bool operator==(const TabSnapshot&, const TabSnapshot&) = default;
};

struct GroupLeafSnapshot {
    std::vector<TabSnapshot> tabs;
    std::optional<std::size_t> selectedTabIndex;
    friend bool operator==(const GroupLeafSnapshot&, const GroupLeafSnapshot&) = default;
};
using GroupSnapshot = SnapshotTree<GroupLeafSnapshot>;

struct ProjectSnapshot {
    std::string name;
    std::optional<std::string> directoryPath;
    std::optional<std::size_t> selectedTabIndex;
    std::vector<TabSnapshot> tabs; // every group's tabs, groups in tree order
    std::optional<GroupSnapshot> groups;
    std::optional<std::size_t> focusedGroupIndex;
    friend bool operator==(const ProjectSnapshot&, const ProjectSnapshot&) = default;
};

struct SessionSnapshotDecodeResult;

struct SessionSnapshot {
    std::vector<ProjectSnapshot> projects;
    std::optional<std::size_t> selectedProjectIndex;
    std::optional<bool> sidebarCollapsed;
    std::optional<double> sidebarWidth;
    std::optional<std::string> sidebarMode;
    friend bool operator==(const SessionSnapshot&, const SessionSnapshot&) = default;

    // Bounds on what a file may hold; anything beyond them fails to decode.
    static constexpr std::size_t maxTreeDepth = 16;
    static constexpr std::size_t maxLeavesPerTree = 64;
    static constexpr double minRatio = 0.05;
    static constexpr double maxRatio = 0.95;
    static constexpr double minSidebarWidth = 160;
    static constexpr double maxSidebarWidth = 480;

    std::string encode() const;

    static SessionSnapshotDecodeResult decode(std::string_view json);
};

struct SessionSnapshotDecodeResult {
    std::optional<SessionSnapshot> snapshot;
    std::string error; // why decoding failed
};

} // namespace korvid
