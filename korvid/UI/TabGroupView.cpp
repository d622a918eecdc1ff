/*
 * Stacks a tab bar over a holder that shows one content widget at a time, with a drop overlay over
 * the holder. Drags of tabs, and of panes not over any TerminalPane, are accepted. The drop point,
 * mapped into the holder, is classified by DropZones::tab, shown while dragging, and passed on
 * after the drag has returned.
 */
#include "korvid/UI/TabGroupView.h"

#include "korvid/Model/Workspace/DropZones.h"
#include "korvid/UI/DropZoneOverlay.h"
#include "korvid/UI/PaneGrabHandle.h"
#include "korvid/UI/TerminalPane.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

namespace korvid {

TabGroupView::TabGroupView(std::shared_ptr<TabGroup> group, const AttentionCenter& attention,
                           const ClaudePresence& presence, QWidget* parent)
    : QWidget(parent), group_(std::move(group)) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar works on the group's own TabsController.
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
    // The overlay is a child of the holder, so its zones cover the content area and not the bar.
    dropIndicator_ = new DropZoneOverlay(holder_);
}

void TabGroupView::setContent(QWidget* content, const std::function<void(QWidget*)>& release) {
    // Passing the current content again does nothing, so release is never handed the widget that
    // stays.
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

std::optional<TabGroupView::Payload> TabGroupView::payloadAt(const QDropEvent& event) const {
    const QMimeData* data = event.mimeData();
    if (!data) return std::nullopt;
    // A tab drag is checked first; if its id fails to parse, the whole drag is rejected.
    if (data->hasFormat(QLatin1String(TabBarWidget::mimeType))) {
        auto id = Uuid::parse(data->data(QLatin1String(TabBarWidget::mimeType)).toStdString());
        if (id) return Payload{*id, false};
        return std::nullopt;
    }
    auto pane = PaneGrabHandle::draggedPane(*data);
    if (!pane) return std::nullopt;
    // Over a pane (its own included), the pane decides.
    for (QWidget* w = childAt(event.position().toPoint()); w && w != this; w = w->parentWidget())
        if (qobject_cast<TerminalPane*>(w)) return std::nullopt;
    return Payload{*pane, true};
}

TabDropZone TabGroupView::zoneAt(QPointF point) const {
    // The point is mapped into holder coordinates so the bar's height is left out: with the
    // 28-pixel bar above, y=28 in the view is y=0 in the holder.
    const QPointF inHolder = holder_->mapFrom(this, point);
    return DropZones::tab(Point{inHolder.x(), inHolder.y()},
                          Size{double(holder_->width()), double(holder_->height())});
}

void TabGroupView::dragEnterEvent(QDragEnterEvent* event) {
    if (!payloadAt(*event)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropIndicator_->showZone(zoneAt(event->position()));
}

void TabGroupView::dragMoveEvent(QDragMoveEvent* event) {
    if (!payloadAt(*event)) {
        // When the pointer moves onto a pane, this view withdraws its claim and clears its
        // overlay, leaving the drop to the pane.
        dropIndicator_->clear();
        return event->ignore();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropIndicator_->showZone(zoneAt(event->position()));
}

void TabGroupView::dragLeaveEvent(QDragLeaveEvent*) {
    dropIndicator_->clear();
}

void TabGroupView::dropEvent(QDropEvent* event) {
    dropIndicator_->clear();
    auto payload = payloadAt(*event);
    if (!payload) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const auto zone = zoneAt(event->position());
    // The move rebuilds the views this drop is delivered to: it waits until
    // the drag has returned.
    QTimer::singleShot(0, this, [this, payload = *payload, zone] {
        // Exactly one callback runs, chosen by the payload kind; if that callback is unset, the
        // drop does nothing.
        if (payload.isPane && onPaneDropped) onPaneDropped(payload.id, zone);
        if (!payload.isPane && onTabDropped) onTabDropped(payload.id, zone);
    });
}

} // namespace korvid
