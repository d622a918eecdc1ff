#pragma once
// Small value types shared by the workspace model: split directions, drop
// zones, focus directions, close scopes, geometry and drag identifiers.

#include "korvid/Model/Support/Uuid.h"

#include <optional>
#include <string_view>

namespace korvid {

// `horizontal` puts the children side by side (a vertical divider),
// `vertical` stacks them (a horizontal divider).
enum class SplitDirection { horizontal, vertical };

std::string_view code(SplitDirection direction);
std::optional<SplitDirection> splitDirectionFromCode(std::string_view code);

// Where a dragged pane lands relative to the pane under the pointer.
enum class PaneDropZone { top, bottom, left, right };

// The dropped item becomes the first child (left or top).
constexpr bool payloadFirst(PaneDropZone zone) {
    return zone == PaneDropZone::top || zone == PaneDropZone::left;
}

constexpr SplitDirection splitDirection(PaneDropZone zone) {
    return zone == PaneDropZone::top || zone == PaneDropZone::bottom ? SplitDirection::vertical
                                                                     : SplitDirection::horizontal;
}

// Where a dragged tab lands on a group's content area: an edge (splitting
// the group) or the centre (joining it).
struct TabDropZone {
    std::optional<PaneDropZone> edge; // none: the centre

    static constexpr TabDropZone center() { return {}; }
    static constexpr TabDropZone at(PaneDropZone zone) { return {zone}; }
    constexpr bool isCenter() const { return !edge; }
    friend constexpr bool operator==(const TabDropZone&, const TabDropZone&) = default;
};

enum class FocusDirection { left, right, up, down };

enum class TabCloseScope { this_, others, right, left };

// Geometry in points.  Window coordinates have their origin at the top-left
// corner with y growing downwards.
struct Point {
    double x = 0;
    double y = 0;
};

struct Size {
    double width = 0;
    double height = 0;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const { return x; }
    constexpr double maxX() const { return x + width; }
    constexpr double minY() const { return y; }
    constexpr double maxY() const { return y + height; }
    constexpr double midX() const { return x + width / 2; }
    constexpr double midY() const { return y + height / 2; }
};

// Drag payload types.  A dragged pane carries its id as a UUID string under
// the pane type; a dragged tab its id under the tab type (own process only).
struct PaneDragPasteboard {
    static constexpr std::string_view type = "dev.pelmor.korvid.pane-leaf";
};

struct TabDragType {
    static constexpr std::string_view utType = "dev.pelmor.korvid.tab";
    static constexpr std::string_view pasteboardType = "dev.pelmor.korvid.tab";
};

// The tab being dragged, from the start of the drag until a drop consumes
// it.  Main thread only.
class TabDragState final {
public:
    static const std::optional<Uuid>& sourceTabID() { return source(); }
    static void begin(const Uuid& tabID) { source() = tabID; }
    static void clear() { source().reset(); }
    // Reads and clears the source: a drop consumes it.
    static std::optional<Uuid> take() {
        auto id = source();
        source().reset();
        return id;
    }

private:
    static std::optional<Uuid>& source() {
        static std::optional<Uuid> id;
        return id;
    }
};

} // namespace korvid
