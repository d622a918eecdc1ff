/*
 * Converts split directions to and from the codes "horizontal" and "vertical"; any other code,
 * including a different letter case, gives nothing.
 */
#include "korvid/Model/Workspace/WorkspaceTypes.h"

namespace korvid {

std::string_view code(SplitDirection direction) {
    return direction == SplitDirection::horizontal ? "horizontal" : "vertical";
}

std::optional<SplitDirection> splitDirectionFromCode(std::string_view code) {
    if (code == "horizontal") return SplitDirection::horizontal;
    if (code == "vertical") return SplitDirection::vertical;
    return std::nullopt;
}

} // namespace korvid
