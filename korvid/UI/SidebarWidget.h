#pragma once
// The sidebar: the projects (a row each in the full form, a tile each in the
// compact rail) with their attention outlines, the add button, and the file
// tree of the selected project.  The owner calls refresh() after model
// changes.

// Qt first: the meta-object compiler reads the standard headers after it.
#include <QWidget>

#include "korvid/Model/Agent/AttentionCenter.h"
#include "korvid/Model/Files/FileTreeSelection.h"
#include "korvid/Model/Workspace/ProjectsController.h"
#include "korvid/Model/Workspace/SidebarState.h"

#include <map>
#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvid {

class FileTreeWidget;

// A project's row (full sidebar) or tile (compact rail).
class ProjectMark : public QWidget {
    Q_OBJECT

public:
    ProjectMark(ProjectsController& projects, std::shared_ptr<Project> project, bool compact,
                QWidget* parent);
    void setState(bool selected, std::optional<AttentionKind> attention);
    const std::shared_ptr<Project>& project() const { return project_; }
    std::optional<AttentionKind> attention() const { return attention_; }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ProjectsController& projects_;
    std::shared_ptr<Project> project_;
    bool compact_;
    bool selected_ = false;
    bool hovering_ = false;
    std::optional<AttentionKind> attention_;
};

class SidebarWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int compactWidth = 48;

    SidebarWidget(ProjectsController& projects, const AttentionCenter& attention,
                  FileTreeSelection& selection, QWidget* parent = nullptr);
    ~SidebarWidget() override;

    void refresh();
    void setMode(SidebarMode mode);
    SidebarMode mode() const { return mode_; }
    const std::vector<ProjectMark*>& marks() const { return marks_; }
    // The selected project's file tree; null without a folder.
    FileTreeWidget* fileTree() const;
    void focusFileSearch();
    // Drops the file tree of a project that left the workspace.
    void forgetProject(const Uuid& projectID);

signals:
    void fileOpened(const QString& path);
    void focusReturned();

protected:
    // Folders dropped on the sidebar become projects.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildMarks();
    void showFileTree();

    ProjectsController& projects_;
    const AttentionCenter& attention_;
    FileTreeSelection& selection_;
    SidebarMode mode_ = SidebarMode::full;
    QWidget* header_ = nullptr;
    QVBoxLayout* markList_ = nullptr;
    QToolButton* add_ = nullptr;
    QStackedWidget* files_ = nullptr;
    QLabel* noFolder_ = nullptr;
    std::vector<ProjectMark*> marks_;
    std::map<Uuid, FileTreeWidget*> trees_;
};

} // namespace korvid
