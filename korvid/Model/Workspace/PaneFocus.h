#pragma once
// Moving the keyboard focus to the pane beside the current one.

#include "korvid/Model/Support/Uuid.h"
#include "korvid/Model/Workspace/WorkspaceTypes.h"

#include <optional>
#include <vector>

namespace korvid {

class PaneFocus final {
public:
    struct Candidate {
        Uuid id;
        // The pane's frame in window coordinates (y down); none when its view
        // is not in a window.
        std::optional<Rect> frame;
    };

    // The candidate nearest to `current` in the direction whose frame lies
    // that way and overlaps the current frame across the direction with a
    // positive length.  Ties go to the earlier candidate.  Nothing when the
    // current pane has no frame or is not among the candidates.
    static std::optional<Uuid> neighbor(const Uuid& current, const std::vector<Candidate>& candidates,
                                        FocusDirection direction);
};

} // namespace korvid
