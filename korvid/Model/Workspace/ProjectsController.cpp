/*
 * Keeps the ordered project list and the selected id, firing onProjectsChanged after list edits
 * and onSelectionChanged after selection edits; add and remove report the list change before they
 * change the selection.
 */
#include "korvid/Model/Workspace/ProjectsController.h"

#include <algorithm>

namespace korvid {

std::shared_ptr<Project> ProjectsController::find(const Uuid& id) const {
    // Linear search; with duplicate ids the first in list order is returned.
    auto it = std::find_if(projects_.begin(), projects_.end(), [&](const auto& p) { return p->id == id; });
    return it == projects_.end() ? nullptr : *it;
}

void ProjectsController::setSelectedID(std::optional<Uuid> id) {
    // Equal values return early so observers are not notified again.
    if (id == selectedID_) return;
    selectedID_ = id;
    if (onSelectionChanged) onSelectionChanged();
}

std::shared_ptr<Project> ProjectsController::selected() const {
    // A selected id with no matching project yields null.
    return selectedID_ ? find(*selectedID_) : nullptr;
}

void ProjectsController::add(std::shared_ptr<Project> project, bool select) {
    Uuid id = project->id;
    projects_.push_back(std::move(project));
    if (onProjectsChanged) onProjectsChanged();
    if (select) setSelectedID(id);
}

bool ProjectsController::remove(const Uuid& id) {
    auto it = std::find_if(projects_.begin(), projects_.end(), [&](const auto& p) { return p->id == id; });
    if (it == projects_.end() || !(*it)->directory) return false;
    // The local copy keeps the project alive after erase so its panes can still be ended.
    auto project = *it;
    projects_.erase(it);
    project->terminateAllPanes();
    if (onProjectsChanged) onProjectsChanged();
    if (selectedID_ == id)
        setSelectedID(projects_.empty() ? std::nullopt : std::optional(projects_.front()->id));
    return true;
}

void ProjectsController::selectNext() {
    step(1);
}
void ProjectsController::selectPrevious() {
    step(-1);
}

void ProjectsController::step(int delta) {
    auto count = std::ptrdiff_t(projects_.size());
    // With fewer than two projects nothing changes, even when no project is selected.
    if (count < 2) return;
    auto it =
        std::find_if(projects_.begin(), projects_.end(), [&](const auto& p) { return p->id == selectedID_; });
    std::ptrdiff_t next;
    if (it == projects_.end())
        next = delta > 0 ? 0 : count - 1;
    else
        next = ((it - projects_.begin()) + delta + count) % count;
    setSelectedID(projects_[std::size_t(next)]->id);
}

} // namespace korvid
