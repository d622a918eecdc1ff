// The palette owner: the table in force, its defaults and the saved default
// colours.

#include "Grelmark/Core/Terminal/Palette.h"

#include <gtest/gtest.h>

namespace grelmark {
namespace {

TEST(Palette, EntriesChangeAndResetInsideTheTableOnly) {
    Palette palette;
    ASSERT_EQ(palette.colors().size(), size_t(Palette::size));
    const Color green(0, 0xffff, 0);
    // One index just below the table, one just above it and one far out; set and reset refuse
    // each.
    for (int index : {-1, 256, 100000}) {
        EXPECT_FALSE(palette.set(index, green)) << index;
        EXPECT_FALSE(palette.reset(index)) << index;
    }
    EXPECT_EQ(palette.colors(), palette.defaults()) << "nothing changed outside";

    EXPECT_TRUE(palette.set(0, green));
    EXPECT_TRUE(palette.set(255, green));
    EXPECT_EQ(palette.colors()[0], green);
    EXPECT_EQ(palette.colors()[255], green);
    EXPECT_TRUE(palette.reset(0));
    EXPECT_EQ(palette.colors()[0], palette.defaults()[0]);
    EXPECT_EQ(palette.colors()[255], green) << "only the entry named";
    palette.resetAll();
    EXPECT_EQ(palette.colors(), palette.defaults());
}

TEST(Palette, InstalledColoursTakeEffectOnRebuild) {
    Palette palette;
    // A 15-entry list is refused; the 16-entry list below is accepted.
    EXPECT_FALSE(palette.install(std::vector<Color>(15, Color(1, 2, 3)))) << "16 or nothing";
    std::vector<Color> base(16);
    for (int i = 0; i < 16; ++i)
        base[size_t(i)] = Color(uint16_t(i * 4000), 0, 0);
    ASSERT_TRUE(palette.install(base));
    EXPECT_EQ(palette.installed(), base);
    // install only records the colours; the table in force keeps its old entry 1 until rebuild
    // runs.
    EXPECT_NE(palette.colors()[1], base[1]) << "not before the rebuild";

    // This change does not survive the rebuild: afterwards entry 1 equals base[1] again.
    palette.set(1, Color(9, 9, 9));
    // Rebuilding derives the whole table from the installed 16, and both colors() and defaults()
    // reflect the result.
    palette.rebuild(Ansi256PaletteStrategy::xterm, Color::defaultBackground, Color::defaultForeground);
    EXPECT_EQ(palette.colors().size(), size_t(Palette::size));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(palette.colors()[size_t(i)], base[size_t(i)]) << i;
    EXPECT_EQ(palette.colors(), palette.defaults()) << "the table in force follows the rebuild";
}

TEST(Palette, SavedDefaultColoursAreTheFirstAndAreHandedOutOnce) {
    Palette palette;
    const Color first(1, 1, 1), second(2, 2, 2);
    EXPECT_FALSE(palette.takeSaved(Palette::Dynamic::foreground));
    // Two saves for the foreground: only the first is kept, so a restore returns the colour from
    // before any change.
    palette.saveBeforeChange(Palette::Dynamic::foreground, first);
    palette.saveBeforeChange(Palette::Dynamic::foreground, second);
    // Background is saved separately and is unaffected by taking the foreground.
    palette.saveBeforeChange(Palette::Dynamic::background, second);
    EXPECT_EQ(palette.takeSaved(Palette::Dynamic::foreground), first);
    EXPECT_FALSE(palette.takeSaved(Palette::Dynamic::foreground)) << "forgotten once restored";
    EXPECT_EQ(palette.takeSaved(Palette::Dynamic::background), second);
}

} // namespace
} // namespace grelmark
