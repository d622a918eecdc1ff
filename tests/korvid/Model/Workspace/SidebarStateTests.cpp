/*
 * Checks that SidebarState clamps requested widths into 160–480, turns non-finite requests into
 * the default 220, and fires onChange only on a real change. Toggling into the compact rail shows
 * 48 while keeping the stored width.
 */
#include "korvid/Model/Workspace/SidebarState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace korvid;

TEST(SidebarState, WidthIsClampedAndKeptAcrossTheRail) {
    SidebarState state;
    int changes = 0;
    state.onChange = [&] { ++changes; };
    const struct {
        double asked;
        double kept;
    } cases[] = {
        {300, 300},
        {50, 160},
        {900, 480},
        {std::numeric_limits<double>::quiet_NaN(), 220},
        {-std::numeric_limits<double>::infinity(), 220},
    };
    for (const auto& c : cases) {
        state.setWidth(c.asked);
        EXPECT_EQ(state.width(), c.kept) << c.asked;
    }
    // Five requests give four notifications: 300, 160, 480 and the NaN-turned-220 each differ from
    // the width before, but the second 220 does not.
    EXPECT_EQ(changes, 4) << "220 after the default-width case is no change";

    state.setWidth(333);
    state.toggle();
    EXPECT_EQ(state.mode(), SidebarMode::compact);
    EXPECT_EQ(state.shownWidth(), 48);
    EXPECT_EQ(state.width(), 333) << "the rail keeps the full width for later";
    state.toggle();
    EXPECT_EQ(state.shownWidth(), 333);
}
