/*
 * Tests the geometry behind dragging and focus. It checks which edge of a pane or tab a drop point
 * selects and where a dragged tab lands in the tab bar. It also checks which pane lies in a given
 * direction and how a split divides space and turns a divider drag into a ratio. All inputs are
 * plain numbers and rectangles.
 */
#include "korvid/Model/Workspace/DropZones.h"
#include "korvid/Model/Workspace/PaneFocus.h"
#include "korvid/Model/Workspace/SplitLayout.h"

#include <gtest/gtest.h>

using namespace korvid;

// Distances to each edge are compared as fractions of the view. Ties go to the earliest of left,
// right, top, bottom. At the centre all four are 0.5, which gives left. At (0.75, 0.25) right and
// top are both 0.25, which gives right. A zero or negative size gives left.
TEST(DropZones, PaneZoneIsTheNearestEdgeWithTiesInOrder) {
    struct Case {
        double x, y; // fractions of a 256 x 128 view (exact in binary), origin top-left
        PaneDropZone expected;
    };
    using enum PaneDropZone;
    const Case cases[] = {
        {0.5, 0.5, left},     {0.125, 0.5, left},    {0.875, 0.5, right},  {0.5, 0.125, top},
        {0.5, 0.875, bottom}, {0.25, 0.25, left},    {0.75, 0.25, right},  {0.375, 0.375, left},
        {0.625, 0.25, top},   {0.625, 0.625, right}, {0.375, 0.625, left}, {0.5, 0.0, top},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropZones::pane({c.x * 256, c.y * 128}, {256, 128}), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(DropZones::pane({10, 10}, {0, 100}), left);
    EXPECT_EQ(DropZones::pane({10, 10}, {100, -1}), left);
}

// From 0.25 to 0.75 inclusive on both axes the zone is center; outside it, an edge zone is chosen.
// At (0.9, 0.1) right and top tie at 0.1, and right wins. A zero-size view gives center.
TEST(DropZones, TabZoneHasACentreWithInclusiveBounds) {
    struct Case {
        double x, y;
        TabDropZone expected;
    };
    using enum PaneDropZone;
    const Case cases[] = {
        {0.5, 0.5, TabDropZone::center()},   {0.25, 0.75, TabDropZone::center()},
        {0.75, 0.25, TabDropZone::center()}, {0.24, 0.5, TabDropZone::at(left)},
        {0.5, 0.8, TabDropZone::at(bottom)}, {0.9, 0.1, TabDropZone::at(right)},
        {0.5, 0.2, TabDropZone::at(top)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropZones::tab({c.x * 400, c.y * 300}, {400, 300}), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(DropZones::tab({0, 0}, {0, 0}), TabDropZone::center());
}

// With no tab under the pointer the item goes to the end, at the index equal to the count.
// Otherwise it goes at the hovered tab or just after it; 84 versus 84.5 over tab 2 show where that
// switches.
TEST(DropZones, TabBarInsertionIndex) {
    EXPECT_EQ(DropZones::tabInsertionIndex(2, 84, 5), 2u);
    EXPECT_EQ(DropZones::tabInsertionIndex(2, 84.5, 5), 3u);
    EXPECT_EQ(DropZones::tabInsertionIndex(4, 160, 5), 5u);
    EXPECT_EQ(DropZones::tabInsertionIndex(std::nullopt, 0, 5), 5u);
}

TEST(PaneFocus, NeighbourInWindowCoordinatesWithYDown) {
    //  A | B
    //    |---
    //    | C
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), hidden = Uuid::random();
    // A pane without a frame, like hidden, is never a source or a target.
    std::vector<PaneFocus::Candidate> panes = {
        {a, Rect{0, 0, 100, 200}},
        {b, Rect{101, 0, 100, 99}},
        {c, Rect{101, 100, 100, 100}},
        {hidden, std::nullopt},
    };
    struct Case {
        Uuid from;
        FocusDirection direction;
        std::optional<Uuid> expected;
    };
    using enum FocusDirection;
    const Case cases[] = {
        {a, right, b}, // B and C are equally near: the earlier wins
        {c, up, b},
        {b, down, c},
        {b, left, a},
        {c, left, a},
        {a, up, std::nullopt},
        {a, left, std::nullopt},
        {b, up, std::nullopt},
        {hidden, right, std::nullopt},
    };
    for (const auto& t : cases)
        EXPECT_EQ(PaneFocus::neighbor(t.from, panes, t.direction), t.expected);

    // Touching edges do not overlap: a pane exactly below A's bottom edge is
    // not to its right.
    std::vector<PaneFocus::Candidate> touching = {{a, Rect{0, 0, 100, 100}}, {b, Rect{150, 100, 100, 100}}};
    // A spans y 0 to 100 and B starts at y 100. Their vertical ranges only touch, so B does not
    // count as being to A's right.
    EXPECT_EQ(PaneFocus::neighbor(a, touching, right), std::nullopt);
    // A source pane not in the list has no neighbour.
    EXPECT_EQ(PaneFocus::neighbor(Uuid::random(), touching, right), std::nullopt);
}

// One unit of extent goes to the divider. For 201 each side gets 100 and the second starts at 101.
// Below one unit both sides are 0. Ratio 1.0 leaves the second side 0.
TEST(SplitLayout, ExtentsAndDividerDrag) {
    auto half = SplitLayout::layout(201, 0.5);
    EXPECT_DOUBLE_EQ(half.first, 100);
    EXPECT_DOUBLE_EQ(half.secondOrigin, 101);
    EXPECT_DOUBLE_EQ(half.second, 100);
    auto tiny = SplitLayout::layout(0.5, 0.5);
    EXPECT_DOUBLE_EQ(tiny.first, 0);
    EXPECT_DOUBLE_EQ(tiny.second, 0);
    EXPECT_DOUBLE_EQ(SplitLayout::layout(101, 1.0).second, 0);

    // The drag position over the total gives the ratio: 100 of 201 is about 0.5. A ratio too close
    // to either end is refused, and so is a total too small to give one.
    EXPECT_EQ(SplitLayout::ratioAfterDrag(100, 201), 0.5);
    EXPECT_EQ(SplitLayout::ratioAfterDrag(2, 201), std::nullopt);   // 0.01 is not inside
    EXPECT_EQ(SplitLayout::ratioAfterDrag(198, 201), std::nullopt); // 0.99 is not inside
    EXPECT_EQ(SplitLayout::ratioAfterDrag(1, 2), std::nullopt);     // too small to tell
}
