#pragma once
// The workspace window: the sidebar, the work area with the tab groups of
// the selected project, the status bar, and the menus of the commands.  It
// shows what the controller gives it and reports commands and the close
// request back.

#include "korvid/Model/Workspace/SidebarState.h"
#include "korvid/UI/ShortcutTable.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <vector>

class QVBoxLayout;

namespace korvid {

class SidebarDivider;
class SidebarWidget;
class StatusBarWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    struct MenuSpec {
        const char* titleKey; // the key of the menu's title in the application's texts
        // Nothing: a separator.
        std::vector<std::optional<Command>> items;
    };

    MainWindow(SidebarWidget* sidebar, StatusBarWidget* statusBar, QWidget* parent = nullptr);

    void buildMenus(const std::vector<MenuSpec>& menus);
    QAction* action(Command command) const;

    SidebarWidget& sidebar() const { return *sidebar_; }
    StatusBarWidget& statusBarWidget() const { return *statusBar_; }
    QWidget* workArea() const { return workArea_; }
    // Replaces the work area's content; the previous one goes to `release`.
    void setWorkAreaContent(QWidget* content, const std::function<void(QWidget*)>& release);
    QWidget* workAreaContent() const { return content_; }

    // Shows the sidebar as the model says: the full list at its width, or
    // the rail.
    void showSidebar(const SidebarState& state);
    SidebarDivider& sidebarDivider() const { return *divider_; }

    std::function<void(Command)> onCommand;
    // The divider was dragged: the width the full sidebar would have (not
    // yet clamped), or it was clicked.
    std::function<void(double width)> onSidebarWidthDragged;
    std::function<void()> onSidebarDividerClicked;
    // Return false to keep the window open.
    std::function<bool()> onCloseRequested;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SidebarWidget* sidebar_;
    StatusBarWidget* statusBar_;
    SidebarDivider* divider_ = nullptr;
    QWidget* workArea_ = nullptr;
    QVBoxLayout* workLayout_ = nullptr;
    QWidget* content_ = nullptr;
    int shownSidebarWidth_ = 0;
    int widthAtPress_ = 0;
    std::map<Command, QAction*> actions_;
};

} // namespace korvid
