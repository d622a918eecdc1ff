/*
 * Paints a translucent rounded box over its parent for the zone of a drag in progress. showZone
 * stores the zone and stretches the widget over the parent, clear hides it, and paintEvent draws
 * zoneRect of the current zone.
 */
#include "korvid/UI/DropZoneOverlay.h"

#include <QPainter>

namespace korvid {

namespace {

const QColor accent(10, 132, 255);

} // namespace

DropZoneOverlay::DropZoneOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void DropZoneOverlay::showZone(TabDropZone zone) {
    // Repeated calls during a drag over the same zone skip the repaint.
    if (zone_ == zone && isVisible()) return;
    zone_ = zone;
    // Refitted on each change, since the parent may have been resized.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
}

void DropZoneOverlay::clear() {
    zone_.reset();
    hide();
}

QRect DropZoneOverlay::zoneRect(const QRect& area, TabDropZone zone) {
    if (zone.isCenter()) return area;
    // An odd size leaves the middle pixel to neither half: width 101 gives the left half x 0 to 49
    // and the right half x 51 to 100.
    const int halfWidth = area.width() / 2;
    const int halfHeight = area.height() / 2;
    switch (*zone.edge) {
    case PaneDropZone::left: return QRect(area.left(), area.top(), halfWidth, area.height());
    case PaneDropZone::right:
        return QRect(area.left() + area.width() - halfWidth, area.top(), halfWidth, area.height());
    case PaneDropZone::top: return QRect(area.left(), area.top(), area.width(), halfHeight);
    case PaneDropZone::bottom:
        return QRect(area.left(), area.top() + area.height() - halfHeight, area.width(), halfHeight);
    }
    return area;
}

void DropZoneOverlay::paintEvent(QPaintEvent*) {
    if (!zone_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 3 pixels so the 2-pixel border stays inside the widget.
    const QRectF box = QRectF(zoneRect(rect(), *zone_)).adjusted(3, 3, -3, -3);
    QColor fill = accent;
    fill.setAlphaF(0.28f);
    painter.setBrush(fill);
    painter.setPen(QPen(accent, 2));
    painter.drawRoundedRect(box, 5, 5);
}

} // namespace korvid
