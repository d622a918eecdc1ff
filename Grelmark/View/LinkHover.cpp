/*
 * Tracks which link to underline as the pointer moves. update() asks the detector only when the
 * pointer has left the stored match and moved to a new cell. highlightCovers() answers from the
 * stored match, and addUnderline() turns it into underline quads for one ring row.
 */
#include "Grelmark/View/LinkHover.h"

#include <algorithm>

namespace grelmark {

namespace {

bool sameLink(const std::optional<LinkMatch>& a, const std::optional<LinkMatch>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->text == b->text && a->rowRanges == b->rowRanges);
}

} // namespace

bool LinkHover::update(std::optional<Position> at, bool control) {
    if (!at || !control) {
        lastAt_.reset();
        return clear();
    }
    // Still inside the highlighted link: nothing to look up again.
    if (highlighted_ && highlightCovers(*at)) return false;
    // A pointer resting on one cell outside the highlight, for example over plain text, is not
    // looked up again on every move.
    if (lastAt_ && *lastAt_ == *at) return false;
    lastAt_ = at;
    std::optional<LinkMatch> found = detector_.linkAt(*at);
    if (sameLink(found, highlighted_)) return false;
    highlighted_ = std::move(found);
    return true;
}

bool LinkHover::clear() {
    lastAt_.reset();
    if (!highlighted_) return false;
    highlighted_.reset();
    return true;
}

bool LinkHover::highlightCovers(Position at) const {
    if (!highlighted_) return false;
    return std::any_of(
        highlighted_->rowRanges.begin(), highlighted_->rowRanges.end(),
        [&](const LinkMatch::RowRange& r) { return r.row == at.row && at.col >= r.start && at.col < r.end; });
}

void LinkHover::addUnderline(int ringRow, const render::CellMetrics& metrics, render::Rgba color,
                             render::RowDrawData& out) const {
    if (!highlighted_) return;
    for (const LinkMatch::RowRange& r : highlighted_->rowRanges) {
        // Ranges are half-open column spans, and an empty one draws nothing; with 8 px cells,
        // range 4..9 gives a quad at x 32 that is 40 px wide, at least 1 px thick.
        if (r.row != ringRow || r.end <= r.start) continue;
        const float t = float(std::max(1, metrics.underlineThickness));
        out.decorations.push_back(render::DecorationQuad{
            float(r.start * metrics.cellWidth), float(metrics.underlinePosition),
            float((r.end - r.start) * metrics.cellWidth), t, color, render::DecorationKind::underline});
    }
}

} // namespace grelmark
