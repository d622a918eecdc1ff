#pragma once
// A tab: a terminal tab with a tree of panes, or a viewer tab showing one
// file (no panes).

#include "korvid/Model/Workspace/PaneLeaf.h"
#include "korvid/Model/Workspace/SplitTree.h"

#include <functional>
#include <optional>
#include <string>

namespace korvid {

class TabItem {
public:
    // A terminal tab.
    TabItem(std::string title, SplitTree<PaneLeaf> root, Uuid focusedLeafID, Uuid id = Uuid::random());
    // A viewer tab for a file: titled with the file name, focused on an id
    // that names no pane.
    static std::shared_ptr<TabItem> viewer(const std::string& path, Uuid id = Uuid::random());

    TabItem(const TabItem&) = delete;
    TabItem& operator=(const TabItem&) = delete;

    const Uuid id;

    // Observed values: a change of any of them calls onChange.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::optional<std::string>& customTitle() const { return customTitle_; }
    void setCustomTitle(std::optional<std::string> title);
    const std::optional<std::string>& viewerPath() const { return viewerPath_; }

    // The user's title, else the terminal's, else "터미널".
    std::string displayTitle() const;

    bool isViewer() const { return viewerPath_.has_value(); }

    std::optional<SplitTree<PaneLeaf>> root;
    Uuid focusedLeafID;

    std::vector<std::shared_ptr<PaneLeaf>> panes() const;
    // Ends the child process of every pane.
    void terminatePanes() const;

    std::function<void()> onChange;

private:
    struct ViewerTag {};
    TabItem(ViewerTag, const std::string& path, Uuid id);
    void changed() const;

    std::string title_;
    std::optional<std::string> customTitle_;
    std::optional<std::string> viewerPath_;
};

} // namespace korvid
