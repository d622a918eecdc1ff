#include "korvid/UI/TabGroupView.h"

#include "korvid/Model/Workspace/DropZones.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace korvid {

TabGroupView::TabGroupView(std::shared_ptr<TabGroup> group, const AttentionCenter& attention,
                           const ClaudePresence& presence, QWidget* parent)
    : QWidget(parent), group_(std::move(group)) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new TabBarWidget(group_->tabs, attention, presence, this);
    column->addWidget(bar_);
    holder_ = new QWidget(this);
    holder_->setAutoFillBackground(true);
    QPalette pal = holder_->palette();
    pal.setColor(QPalette::Window, QColor(40, 44, 52));
    holder_->setPalette(pal);
    holderLayout_ = new QVBoxLayout(holder_);
    holderLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder_, 1);
}

void TabGroupView::setContent(QWidget* content, const std::function<void(QWidget*)>& release) {
    if (content_ == content) return;
    if (content_) {
        holderLayout_->removeWidget(content_);
        release(content_);
    }
    content_ = content;
    if (content_) {
        content_->setParent(holder_);
        holderLayout_->addWidget(content_);
        content_->show();
    }
}

void TabGroupView::setPadding(int padding) {
    holderLayout_->setContentsMargins(padding, padding, padding, padding);
}

void TabGroupView::setActive(bool active) {
    active_ = active;
    bar_->setActive(active);
}

void TabGroupView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QLatin1String(TabBarWidget::mimeType))) event->acceptProposedAction();
}

void TabGroupView::dropEvent(QDropEvent* event) {
    auto id = Uuid::parse(event->mimeData()->data(QLatin1String(TabBarWidget::mimeType)).toStdString());
    if (!id) return;
    event->acceptProposedAction();
    const QPointF inHolder = holder_->mapFrom(this, event->position());
    const auto zone = DropZones::tab(Point{inHolder.x(), inHolder.y()},
                                     Size{double(holder_->width()), double(holder_->height())});
    if (onTabDropped) onTabDropped(*id, zone);
}

} // namespace korvid
