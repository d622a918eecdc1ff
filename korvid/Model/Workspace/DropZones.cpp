/*
 * Maps a drag point to a drop zone by scaling it into the unit square and picking the nearest
 * edge. Tab groups also have a central zone, and tab bars get an insertion index.
 */
#include "korvid/Model/Workspace/DropZones.h"

namespace korvid {

namespace {

PaneDropZone nearestEdge(double x, double y) {
    // Strict comparisons keep the earlier zone on a tie.
    PaneDropZone zone = PaneDropZone::left;
    double best = x;
    if (1 - x < best) zone = PaneDropZone::right, best = 1 - x;
    if (y < best) zone = PaneDropZone::top, best = y;
    if (1 - y < best) zone = PaneDropZone::bottom;
    return zone;
}

} // namespace

PaneDropZone DropZones::pane(Point point, Size size) {
    // Written as !(x > 0) so that a NaN size also takes this path and no division by zero or NaN
    // happens.
    if (!(size.width > 0) || !(size.height > 0)) return PaneDropZone::left;
    return nearestEdge(point.x / size.width, point.y / size.height);
}

TabDropZone DropZones::tab(Point point, Size size) {
    if (!(size.width > 0) || !(size.height > 0)) return TabDropZone::center();
    double x = point.x / size.width;
    double y = point.y / size.height;
    if (x >= 0.25 && x <= 0.75 && y >= 0.25 && y <= 0.75) return TabDropZone::center();
    return TabDropZone::at(nearestEdge(x, y));
}

std::size_t DropZones::tabInsertionIndex(std::optional<std::size_t> buttonIndex, double offsetInButton,
                                         std::size_t tabCount) {
    if (!buttonIndex) return tabCount;
    // Half the button width is 84, so an offset of 100 on button 2 inserts at 3, while an offset
    // of exactly 84 inserts at 2.
    return offsetInButton > tabButtonWidth / 2 ? *buttonIndex + 1 : *buttonIndex;
}

} // namespace korvid
