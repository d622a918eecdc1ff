#pragma once
// The ordered tabs of one tab group and its selection, plus the rules for
// closing several tabs at once.

#include "korvid/Model/Workspace/TabItem.h"
#include "korvid/Model/Workspace/WorkspaceTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace korvid {

using TabList = std::vector<std::shared_ptr<TabItem>>;

class TabsController {
public:
    const TabList& tabs() const { return tabs_; }
    std::size_t count() const { return tabs_.size(); }
    bool empty() const { return tabs_.empty(); }
    std::optional<std::size_t> indexOf(const Uuid& id) const;
    std::shared_ptr<TabItem> find(const Uuid& id) const;

    const std::optional<Uuid>& selectedID() const { return selectedID_; }
    // Calls onSelectionChanged when the value changes.
    void setSelectedID(std::optional<Uuid> id);
    std::shared_ptr<TabItem> selected() const;

    void add(std::shared_ptr<TabItem> tab, bool select);
    // The index is clamped to 0...count.
    void insert(std::shared_ptr<TabItem> tab, std::ptrdiff_t index, bool select);
    // Moves a tab so that it ends up before the tab now at `index` (clamped
    // to 0...count): moving to its own index or the next one changes nothing.
    void move(const Uuid& id, std::ptrdiff_t index);
    // Takes the tab out.  A removed selected tab passes the selection to the
    // tab now at its index, else the last tab, else nothing.
    std::shared_ptr<TabItem> remove(const Uuid& id);
    // Removes the tab and ends its panes' processes; returns the tabs left.
    std::size_t close(const Uuid& id);
    // Removes every tab in `ids` and ends their panes' processes.  When the
    // selected tab goes, `keep` (if still present) is selected, else the
    // first remaining tab.
    TabList close(const std::unordered_set<Uuid>& ids, const std::optional<Uuid>& keep);

    // An index past the end is ignored.
    void select(std::size_t index);
    // No wrap-around: at the ends nothing happens.
    void selectNext();
    void selectPrevious();

    struct GroupChoice {
        Uuid id;
        std::string title;
    };

    // Changes of the tab list (order, membership).
    std::function<void()> onTabsChanged;
    std::function<void()> onSelectionChanged;
    // Requests from the tab bar, handled by the application.
    std::function<void()> onNewTabRequested;
    std::function<void()> onEditingEnded;
    std::function<void(TabCloseScope, const Uuid& anchor)> onCloseRequested;
    std::function<void(const Uuid& tab, std::size_t insertionIndex)> onTabDropped;
    // A pane dragged by its handle onto the bar: it becomes a tab there.
    std::function<void(const Uuid& pane, std::size_t insertionIndex)> onPaneDropped;
    std::function<void(const Uuid& tab, const Uuid& group)> onMoveToGroupRequested;
    std::function<std::vector<GroupChoice>()> otherGroups;

private:
    void tabsChanged() const;

    TabList tabs_;
    std::optional<Uuid> selectedID_;
};

class BulkCloseRule final {
public:
    // The tabs a close command covers, in bar order; none when the anchor
    // is not in the list.
    static TabList targets(TabCloseScope scope, const Uuid& anchor, const TabList& tabs);
    // Closing terminal tabs asks first; closing only viewers does not.
    static bool needsConfirmation(const TabList& tabs);
};

} // namespace korvid
