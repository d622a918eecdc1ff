/*
 * Finds the pane to focus when moving in a direction, using pane frames in window coordinates. A
 * candidate qualifies when its centre lies strictly on the requested side of the current pane's
 * centre and the two frames overlap on the other axis. Among qualifying candidates, the one with
 * the smallest centre distance along the movement axis wins.
 */
#include "korvid/Model/Workspace/PaneFocus.h"

#include <algorithm>

namespace korvid {

namespace {

bool overlapsVertically(const Rect& a, const Rect& b) {
    // The comparison is strict, so frames that only touch along an edge do not count as
    // overlapping.
    return std::min(a.maxY(), b.maxY()) > std::max(a.minY(), b.minY());
}

bool overlapsHorizontally(const Rect& a, const Rect& b) {
    return std::min(a.maxX(), b.maxX()) > std::max(a.minX(), b.minX());
}

// The distance to a qualifying candidate, or nothing.  Window y grows
// downwards, so "up" means a smaller mid-y.
std::optional<double> distance(const Rect& from, const Rect& to, FocusDirection direction) {
    switch (direction) {
    case FocusDirection::left:
        if (to.midX() < from.midX() && overlapsVertically(from, to)) return from.midX() - to.midX();
        return std::nullopt;
    case FocusDirection::right:
        if (to.midX() > from.midX() && overlapsVertically(from, to)) return to.midX() - from.midX();
        return std::nullopt;
    case FocusDirection::up:
        if (to.midY() < from.midY() && overlapsHorizontally(from, to)) return from.midY() - to.midY();
        return std::nullopt;
    case FocusDirection::down:
        if (to.midY() > from.midY() && overlapsHorizontally(from, to)) return to.midY() - from.midY();
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<Uuid> PaneFocus::neighbor(const Uuid& current, const std::vector<Candidate>& candidates,
                                        FocusDirection direction) {
    auto self =
        std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.id == current; });
    // A current pane that is missing from the list or has no frame gives nothing. Candidates
    // without frames are skipped below.
    if (self == candidates.end() || !self->frame) return std::nullopt;
    std::optional<Uuid> best;
    double bestDistance = 0;
    for (const auto& candidate : candidates) {
        if (candidate.id == current || !candidate.frame) continue;
        auto d = distance(*self->frame, *candidate.frame, direction);
        // Strict < keeps the earlier candidate when two distances are equal.
        if (d && (!best || *d < bestDistance)) best = candidate.id, bestDistance = *d;
    }
    return best;
}

} // namespace korvid
