/*
 * Splits an extent between two children around a fixed divider, and turns a dragged size back into
 * a ratio.
 */
#include "korvid/Model/Workspace/SplitLayout.h"

#include <algorithm>

namespace korvid {

SplitLayout::Extents SplitLayout::layout(double total, double ratio) {
    Extents extents;
    // With total 101 and ratio 0.5: first 50, secondOrigin 51, second 50. A total below the
    // divider clamps both children to 0.
    extents.first = std::max(0.0, (total - dividerThickness) * ratio);
    extents.secondOrigin = extents.first + dividerThickness;
    extents.second = std::max(0.0, total - extents.first - dividerThickness);
    return extents;
}

std::optional<double> SplitLayout::ratioAfterDrag(double firstExtent, double total) {
    double usable = total - dividerThickness;
    // Written negated so that NaN is rejected as well.
    if (!(usable > 1)) return std::nullopt;
    double ratio = firstExtent / usable;
    if (!(ratio > 0.01 && ratio < 0.99)) return std::nullopt;
    return ratio;
}

} // namespace korvid
