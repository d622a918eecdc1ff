#pragma once
// The drop indicator over a pane or a tab group's content while something
// is dragged over it: the half that a dropped pane or tab would take, or
// the whole area for a drop in the centre.  Pointer events pass through.

#include "korvid/Model/Workspace/WorkspaceTypes.h"

#include <QWidget>

#include <optional>

namespace korvid {

class DropZoneOverlay : public QWidget {
public:
    explicit DropZoneOverlay(QWidget* parent);

    // Covers the parent and marks the zone's area.
    void showZone(TabDropZone zone);
    void showZone(PaneDropZone zone) { showZone(TabDropZone{zone}); }
    void clear();
    // The zone shown; nothing while hidden.
    std::optional<TabDropZone> zone() const { return zone_; }

    // The part of `area` a drop in the zone fills: the half on the edge's
    // side, or the whole area for the centre.
    static QRect zoneRect(const QRect& area, TabDropZone zone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<TabDropZone> zone_;
};

} // namespace korvid
