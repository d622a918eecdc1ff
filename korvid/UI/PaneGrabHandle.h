#pragma once
// The strip above a pane's terminal that shows the pane's title (its
// folder) and by which the pane is dragged onto another pane, a tab bar or
// a tab group.  The drag carries the pane's id; the pane itself, with its
// running shell, is what moves.

#include "korvid/Model/Support/Uuid.h"

#include <QWidget>

#include <memory>
#include <optional>

class QMimeData;

namespace korvid {

class PaneGrabHandle : public QWidget {
public:
    static constexpr int height = 18;
    static constexpr const char* mimeType = "application/x-dev.pelmor.korvid.pane-leaf";

    // `pane` is what the drag picture shows.
    PaneGrabHandle(QWidget* pane, QWidget* parent);

    void setLeafID(const Uuid& id) { leafID_ = id; }
    const std::optional<Uuid>& leafID() const { return leafID_; }
    void setTitle(const QString& title);
    QString title() const { return title_; }

    // What a drag of this pane carries; nothing before the pane has an id.
    std::unique_ptr<QMimeData> dragData() const;
    // The pane a drag carries: a valid id under the pane type, else nothing.
    static std::optional<Uuid> draggedPane(const QMimeData& data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();

    QWidget* pane_;
    std::optional<Uuid> leafID_;
    QString title_;
    std::optional<QPoint> pressedAt_;
};

} // namespace korvid
