/*
 * Draws a pane's drag strip and turns a left-button press that moves past the platform's drag
 * distance into a move drag. The drag carries the pane's leaf id under the pane MIME type, which
 * draggedPane reads back, and shows a faded snapshot of the pane. A plain click gives the pane
 * keyboard focus instead.
 */
#include "korvid/UI/PaneGrabHandle.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace korvid {

namespace {

constexpr int maxPictureWidth = 320;

} // namespace

PaneGrabHandle::PaneGrabHandle(QWidget* pane, QWidget* parent) : QWidget(parent), pane_(pane) {
    setFixedHeight(height);
    // The strip never takes focus itself; a click passes focus to the pane on release.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
}

void PaneGrabHandle::setTitle(const QString& title) {
    // An equal title returns early, so repeated updates cause no tooltip rebuild or repaint.
    if (title == title_) return;
    title_ = title;
    // The tooltip shows the whole title, never as markup.
    setToolTip(QStringLiteral("<p style='white-space:pre'>") + title.toHtmlEscaped() +
               QStringLiteral("</p>"));
    update();
}

std::unique_ptr<QMimeData> PaneGrabHandle::dragData() const {
    if (!leafID_) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(mimeType), QByteArray::fromStdString(leafID_->toString()));
    return data;
}

std::optional<Uuid> PaneGrabHandle::draggedPane(const QMimeData& data) {
    if (!data.hasFormat(QLatin1String(mimeType))) return std::nullopt;
    return Uuid::parse(data.data(QLatin1String(mimeType)).toStdString());
}

void PaneGrabHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(33, 37, 43));
    painter.setPen(QColor(255, 255, 255, 30));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    // Grip dots on the leading side.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 90));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            painter.drawEllipse(QPointF(8 + column * 4, height / 2.0 - 4 + row * 4), 1.1, 1.1);
    QFont font = painter.font();
    font.setPointSizeF(8.5);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 150));
    const QRect textArea = rect().adjusted(20, 0, -6, 0);
    // Eliding in the middle keeps both the start and the end of a long title visible.
    const QString shown = painter.fontMetrics().elidedText(title_, Qt::ElideMiddle, textArea.width());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void PaneGrabHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PaneGrabHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    // A smaller move counts as part of a click and starts nothing.
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // The press is cleared first, so one press starts at most one drag.
    pressedAt_.reset();
    startDrag();
}

void PaneGrabHandle::mouseReleaseEvent(QMouseEvent* event) {
    pressedAt_.reset();
    setCursor(Qt::OpenHandCursor);
    // A click gives the pane the keyboard focus.
    if (pane_) pane_->setFocus();
    QWidget::mouseReleaseEvent(event);
}

void PaneGrabHandle::startDrag() {
    auto data = dragData();
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the MIME data, which is why it is released from the unique_ptr.
    drag->setMimeData(data.release());
    if (pane_) {
        QPixmap picture = pane_->grab();
        if (picture.width() > maxPictureWidth)
            picture = picture.scaledToWidth(maxPictureWidth, Qt::SmoothTransformation);
        QPixmap faded(picture.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.75);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        drag->setPixmap(faded);
        // Centred on the pointer.
        drag->setHotSpot(QPoint(faded.width() / 2, faded.height() / 2));
    }
    drag->exec(Qt::MoveAction);
    // exec blocks until the drop ends or is cancelled, so the cursor is reset here as well as on
    // release.
    setCursor(Qt::OpenHandCursor);
}

} // namespace korvid
