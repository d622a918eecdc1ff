/*
 * The main window: sidebar, draggable divider and work area side by side above the status bar. It
 * decides nothing itself; menu commands, divider drags and clicks, and close requests are handed
 * to callbacks set by its owner. The owner answers by calling showSidebar() with a new state and
 * setWorkAreaContent() with the view to show.
 */
#include "korvid/UI/MainWindow.h"

#include "korvid/UI/SidebarDivider.h"
#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/StatusBarWidget.h"
#include "korvid/UI/Translations.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvid {

MainWindow::MainWindow(SidebarWidget* sidebar, StatusBarWidget* statusBar, QWidget* parent)
    : QMainWindow(parent), sidebar_(sidebar), statusBar_(statusBar) {
    resize(1280, 760);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    divider_ = new SidebarDivider(central);
    row->addWidget(divider_);
    workArea_ = new QWidget(central);
    workLayout_ = new QVBoxLayout(workArea_);
    workLayout_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(workArea_, 1);
    // The width shown when the press starts is kept so each drag offset is measured from it.
    divider_->onPressed = [this] { widthAtPress_ = shownSidebarWidth_; };
    // Reports the wanted width without resizing anything, e.g. 240 at press and a drag of +30
    // reports 270; the sidebar changes only when showSidebar() is called.
    divider_->onDragged = [this](int offset) {
        if (onSidebarWidthDragged) onSidebarWidthDragged(double(widthAtPress_ + offset));
    };
    divider_->onClicked = [this] {
        if (onSidebarDividerClicked) onSidebarDividerClicked();
    };
    column->addLayout(row, 1);
    column->addWidget(statusBar_);
    setCentralWidget(central);
    // Starts from a default sidebar state until the owner sends its own.
    showSidebar(SidebarState());
}

void MainWindow::buildMenus(const std::vector<MenuSpec>& menus) {
    // Rebuilds every menu from scratch, so actions returned earlier by action() are gone.
    menuBar()->clear();
    actions_.clear();
    for (const auto& spec : menus) {
        auto* menu = menuBar()->addMenu(Translations::text(spec.titleKey));
        for (const auto& item : spec.items) {
            // An empty item stands for a separator.
            if (!item) {
                menu->addSeparator();
                continue;
            }
            const auto& binding = ShortcutTable::binding(*item);
            QString text = ShortcutTable::title(*item);
            // The key is shown, not bound: the controller matches keys itself
            // so that a focused terminal never takes them first.
            if (binding.chord)
                text += QLatin1Char('\t') + binding.chord->sequence().toString(QKeySequence::NativeText);
            auto* action = menu->addAction(text);
            const Command command = *item;
            connect(action, &QAction::triggered, this, [this, command] {
                if (onCommand) onCommand(command);
            });
            // Should one command appear twice, the map keeps its last action.
            actions_[command] = action;
        }
    }
}

QAction* MainWindow::action(Command command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Setting the same widget again does nothing; the old widget is taken out and passed to release,
// and a null content just empties the area.
void MainWindow::setWorkAreaContent(QWidget* content, const std::function<void(QWidget*)>& release) {
    if (content_ == content) return;
    if (content_) {
        workLayout_->removeWidget(content_);
        release(content_);
    }
    content_ = content;
    if (content_) {
        // Reparented into the work area, since the caller may hand over a widget that belongs
        // elsewhere.
        content_->setParent(workArea_);
        workLayout_->addWidget(content_);
        content_->show();
    }
}

void MainWindow::showSidebar(const SidebarState& state) {
    sidebar_->setMode(state.mode());
    // Rounded and kept at least 1 pixel wide, e.g. a shown width of 0.4 becomes 1.
    shownSidebarWidth_ = std::max(1, int(std::lround(state.shownWidth())));
    sidebar_->setFixedWidth(shownSidebarWidth_);
    // The divider resizes only in full mode; in the other modes it stays clickable.
    divider_->setResizable(state.mode() == SidebarMode::full);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // With no callback set the window always closes; a callback returning false keeps it open.
    if (onCloseRequested && !onCloseRequested()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace korvid
