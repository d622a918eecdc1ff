#pragma once
// The projects in sidebar order and the selected one.

#include "korvid/Model/Workspace/Project.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvid {

class ProjectsController {
public:
    const std::vector<std::shared_ptr<Project>>& projects() const { return projects_; }
    std::shared_ptr<Project> find(const Uuid& id) const;

    const std::optional<Uuid>& selectedID() const { return selectedID_; }
    // Calls onSelectionChanged when the value changes.
    void setSelectedID(std::optional<Uuid> id);
    std::shared_ptr<Project> selected() const;
    bool isSelected(const Project& project) const { return selectedID_ == project.id; }

    void add(std::shared_ptr<Project> project, bool select);
    // Removes the project and ends all its panes' processes; a project
    // without a folder is never removed.  A removed selected project passes
    // the selection to the first remaining one.  Returns whether it was
    // removed.
    bool remove(const Uuid& id);

    // With two or more projects, moves the selection one place, wrapping
    // around at both ends; with no selection, starts at the first (next) or
    // the last (previous) project.
    void selectNext();
    void selectPrevious();

    std::function<void()> onProjectsChanged;
    std::function<void()> onSelectionChanged;
    // Requests from the sidebar, handled by the application.
    std::function<void()> onAddRequested;
    std::function<void(Project&)> onSettingsRequested;
    std::function<void(Project&)> onDeleteRequested;
    std::function<void(const std::string& folder)> onFolderDropped;
    std::function<void(const std::string& file)> onFileOpen;

private:
    void step(int delta);

    std::vector<std::shared_ptr<Project>> projects_;
    std::optional<Uuid> selectedID_;
};

} // namespace korvid
