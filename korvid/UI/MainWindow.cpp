#include "korvid/UI/MainWindow.h"

#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/StatusBarWidget.h"
#include "korvid/UI/Translations.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid {

MainWindow::MainWindow(SidebarWidget* sidebar, StatusBarWidget* statusBar, QWidget* parent)
    : QMainWindow(parent), sidebar_(sidebar), statusBar_(statusBar) {
    resize(1280, 760);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    split_ = new QSplitter(Qt::Horizontal, central);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(6);
    split_->addWidget(sidebar_);
    workArea_ = new QWidget(split_);
    workLayout_ = new QVBoxLayout(workArea_);
    workLayout_->setContentsMargins(0, 0, 0, 0);
    split_->addWidget(workArea_);
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({sidebarWidth_, 1280 - sidebarWidth_});
    connect(split_, &QSplitter::splitterMoved, this, [this](int pos, int) {
        if (sidebar_->mode() == SidebarMode::full)
            sidebarWidth_ = std::clamp(pos, minSidebarWidth, maxSidebarWidth);
    });
    column->addWidget(split_, 1);
    column->addWidget(statusBar_);
    setCentralWidget(central);
    setSidebarMode(SidebarMode::full);
}

void MainWindow::buildMenus(const std::vector<MenuSpec>& menus) {
    menuBar()->clear();
    actions_.clear();
    for (const auto& spec : menus) {
        auto* menu = menuBar()->addMenu(Translations::text(spec.titleKey));
        for (const auto& item : spec.items) {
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
            actions_[command] = action;
        }
    }
}

QAction* MainWindow::action(Command command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::setWorkAreaContent(QWidget* content, const std::function<void(QWidget*)>& release) {
    if (content_ == content) return;
    if (content_) {
        workLayout_->removeWidget(content_);
        release(content_);
    }
    content_ = content;
    if (content_) {
        content_->setParent(workArea_);
        workLayout_->addWidget(content_);
        content_->show();
    }
}

void MainWindow::setSidebarMode(SidebarMode mode) {
    sidebar_->setMode(mode);
    const int total = std::max(split_->width(), 1280);
    if (mode == SidebarMode::compact) {
        split_->handle(1)->setEnabled(false);
        split_->setSizes({SidebarWidget::compactWidth, total - SidebarWidget::compactWidth});
    } else {
        split_->handle(1)->setEnabled(true);
        sidebar_->setMinimumWidth(minSidebarWidth);
        sidebar_->setMaximumWidth(maxSidebarWidth);
        split_->setSizes({sidebarWidth_, total - sidebarWidth_});
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (onCloseRequested && !onCloseRequested()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace korvid
