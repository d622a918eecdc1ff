/*
 * Draws the divider strip and turns left-button gestures on it into callbacks. A press stores the
 * pointer's global x and fires onPressed. Moves beyond the platform drag distance become a drag
 * and report the offset through onDragged, but only while the divider is resizable. A release with
 * no drag fires onClicked, and hover only brightens the centre line.
 */
#include "korvid/UI/SidebarDivider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvid {

SidebarDivider::SidebarDivider(QWidget* parent) : QWidget(parent) {
    setFixedWidth(thickness);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("클릭: 사이드바 접기/펼치기"));
    setResizable(true);
}

void SidebarDivider::setResizable(bool resizable) {
    resizable_ = resizable;
    setCursor(resizable ? Qt::SplitHCursor : Qt::PointingHandCursor);
}

void SidebarDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(28, 31, 36));
    // A one-pixel line in the middle, brighter under the pointer.
    painter.fillRect(QRect(width() / 2, 0, 1, height()), QColor(255, 255, 255, hovering_ ? 90 : 40));
}

void SidebarDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedX_ = event->globalPosition().x();
    dragging_ = false;
    if (onPressed) onPressed();
    event->accept();
}

void SidebarDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedX_) return QWidget::mouseMoveEvent(event);
    // The offset is measured from the press point each time, not from the last move, so a receiver
    // applies it to the width it had at the press.
    const double offset = event->globalPosition().x() - *pressedX_;
    // Once a drag has started, moves back inside the threshold still count. A drag on a
    // non-resizable divider still suppresses the click on release.
    if (!dragging_ && std::abs(offset) < QApplication::startDragDistance()) return;
    dragging_ = true;
    if (resizable_ && onDragged) onDragged(int(std::lround(offset)));
    event->accept();
}

void SidebarDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedX_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The state is cleared before onClicked runs, so the callback finds the divider idle.
    pressedX_.reset();
    // A press without a drag is a click.
    const bool click = !dragging_;
    dragging_ = false;
    event->accept();
    if (click && onClicked) onClicked();
}

void SidebarDivider::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void SidebarDivider::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace korvid
