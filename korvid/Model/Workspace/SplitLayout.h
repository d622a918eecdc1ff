#pragma once
// How a split view shares its extent between its two children and turns a
// divider drag into a stored ratio.

#include <optional>

namespace korvid {

class SplitLayout final {
public:
    static constexpr double dividerThickness = 1;
    static constexpr double dividerWhiteAlpha = 0.22;

    // Along the split axis: the first child starts at 0, the second after
    // the divider.
    struct Extents {
        double first = 0;
        double secondOrigin = 0;
        double second = 0;
    };

    static Extents layout(double total, double ratio);

    // The ratio after the user moved the divider so that the first child is
    // `firstExtent` long; nothing when the split is too small to tell or the
    // ratio would leave a child (nearly) invisible.
    static std::optional<double> ratioAfterDrag(double firstExtent, double total);
};

} // namespace korvid
