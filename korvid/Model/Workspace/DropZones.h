#pragma once
// Where a drag over a pane, a group's content area or a tab bar lands.
// Points are in the target view's coordinates, origin at the top-left corner.

#include "korvid/Model/Workspace/WorkspaceTypes.h"

#include <cstddef>
#include <optional>

namespace korvid {

class DropZones final {
public:
    // The nearest edge; ties go to left, right, top, bottom in that order.
    // A view with no area answers left.
    static PaneDropZone pane(Point point, Size size);

    // The centre when the point lies in the middle half of both axes
    // (bounds included), else the nearest edge as for panes.  A view with no
    // area answers the centre.
    static TabDropZone tab(Point point, Size size);

    static constexpr double tabButtonWidth = 168;

    // The insertion index of a drop on a tab bar: on the button at
    // `buttonIndex`, after it when the point lies more than half a button
    // from its leading edge; off the buttons (no index), at the end.
    static std::size_t tabInsertionIndex(std::optional<std::size_t> buttonIndex, double offsetInButton,
                                         std::size_t tabCount);
};

} // namespace korvid
