/*
 * Keeps an ordered list of shared tab items and an optional selected id, and reports changes
 * through onTabsChanged and onSelectionChanged. Each mutation that alters the list fires
 * onTabsChanged before any selection change, so a list listener still sees the old selected id.
 * The selection is stored as an id and resolved by linear search, so an id with no matching tab
 * gives no selected tab. BulkCloseRule works on any tab list: it picks the tabs a close scope
 * covers around an anchor and decides whether closing them needs confirmation.
 */
#include "korvid/Model/Workspace/TabsController.h"

#include <algorithm>

namespace korvid {

std::optional<std::size_t> TabsController::indexOf(const Uuid& id) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i]->id == id) return i;
    return std::nullopt;
}

std::shared_ptr<TabItem> TabsController::find(const Uuid& id) const {
    auto index = indexOf(id);
    return index ? tabs_[*index] : nullptr;
}

void TabsController::setSelectedID(std::optional<Uuid> id) {
    // Selecting the tab that is already selected, or clearing an empty selection, fires no
    // notification.
    if (id == selectedID_) return;
    selectedID_ = id;
    if (onSelectionChanged) onSelectionChanged();
}

std::shared_ptr<TabItem> TabsController::selected() const {
    return selectedID_ ? find(*selectedID_) : nullptr;
}

void TabsController::add(std::shared_ptr<TabItem> tab, bool select) {
    insert(std::move(tab), std::ptrdiff_t(tabs_.size()), select);
}

void TabsController::insert(std::shared_ptr<TabItem> tab, std::ptrdiff_t index, bool select) {
    // Out-of-range indices are pulled in: -3 becomes 0, and 10 with four tabs becomes 4, which
    // appends.
    auto at = std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(tabs_.size()));
    // The id is copied before the pointer is moved into the vector, because `tab` is empty
    // afterwards.
    Uuid id = tab->id;
    tabs_.insert(tabs_.begin() + at, std::move(tab));
    tabsChanged();
    if (select) setSelectedID(id);
}

void TabsController::move(const Uuid& id, std::ptrdiff_t index) {
    auto from = indexOf(id);
    if (!from) return;
    auto to = std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(tabs_.size()));
    // Erasing the tab first shifts later indices down by one. With [A,B,C], moving A to 2 gives
    // to=1, and the result is [B,A,C], so A now sits before C.
    if (to > std::ptrdiff_t(*from)) --to;
    if (to == std::ptrdiff_t(*from)) return;
    auto tab = tabs_[*from];
    tabs_.erase(tabs_.begin() + std::ptrdiff_t(*from));
    tabs_.insert(tabs_.begin() + to, std::move(tab));
    tabsChanged();
}

std::shared_ptr<TabItem> TabsController::remove(const Uuid& id) {
    auto index = indexOf(id);
    if (!index) return nullptr;
    auto tab = tabs_[*index];
    tabs_.erase(tabs_.begin() + std::ptrdiff_t(*index));
    tabsChanged();
    if (selectedID_ == id) {
        if (tabs_.empty())
            setSelectedID(std::nullopt);
        else
            setSelectedID(tabs_[std::min(*index, tabs_.size() - 1)]->id);
    }
    return tab;
}

std::size_t TabsController::close(const Uuid& id) {
    // An unknown id removes nothing and terminates nothing; the unchanged count is returned.
    if (auto tab = remove(id)) tab->terminatePanes();
    return tabs_.size();
}

TabList TabsController::close(const std::unordered_set<Uuid>& ids, const std::optional<Uuid>& keep) {
    TabList removed;
    TabList kept;
    for (auto& tab : tabs_)
        (ids.count(tab->id) ? removed : kept).push_back(tab);
    // When no id matched, the list stays as it was and no notification fires.
    if (removed.empty()) return removed;
    tabs_ = std::move(kept);
    tabsChanged();
    for (const auto& tab : removed)
        tab->terminatePanes();
    if (selectedID_ && ids.count(*selectedID_)) {
        // If `keep` was itself among the closed ids, indexOf fails and the first remaining tab is
        // chosen.
        if (keep && indexOf(*keep))
            setSelectedID(keep);
        else if (!tabs_.empty())
            setSelectedID(tabs_.front()->id);
        else
            setSelectedID(std::nullopt);
    }
    return removed;
}

void TabsController::select(std::size_t index) {
    if (index < tabs_.size()) setSelectedID(tabs_[index]->id);
}

void TabsController::selectNext() {
    auto index = selectedID_ ? indexOf(*selectedID_) : std::nullopt;
    // If the selected id is not found, or the last tab is selected, nothing changes.
    if (index && *index + 1 < tabs_.size()) setSelectedID(tabs_[*index + 1]->id);
}

void TabsController::selectPrevious() {
    auto index = selectedID_ ? indexOf(*selectedID_) : std::nullopt;
    if (index && *index > 0) setSelectedID(tabs_[*index - 1]->id);
}

void TabsController::tabsChanged() const {
    if (onTabsChanged) onTabsChanged();
}

TabList BulkCloseRule::targets(TabCloseScope scope, const Uuid& anchor, const TabList& tabs) {
    auto at = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->id == anchor; });
    if (at == tabs.end()) return {};
    switch (scope) {
    // With [A,B,C,D] and anchor B: this_ gives [B], right gives [C,D], left gives [A], and others
    // gives [A,C,D].
    case TabCloseScope::this_: return {*at};
    case TabCloseScope::right: return TabList(at + 1, tabs.end());
    case TabCloseScope::left: return TabList(tabs.begin(), at);
    case TabCloseScope::others: {
        TabList others(tabs.begin(), at);
        others.insert(others.end(), at + 1, tabs.end());
        return others;
    }
    }
    return {};
}

bool BulkCloseRule::needsConfirmation(const TabList& tabs) {
    // An empty list needs no confirmation.
    return std::any_of(tabs.begin(), tabs.end(), [](const auto& tab) { return !tab->isViewer(); });
}

} // namespace korvid
