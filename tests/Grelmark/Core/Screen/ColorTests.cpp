/*
 * Checks Color's parsing of the X11 "#", "rgb:" and "rgbi:" forms into 16-bit components, its
 * rejection of every other text, and its "rgb:" formatting. It also checks the 256-entry palettes
 * built from a base list. The xterm palette copies the base entries and adds a fixed cube and grey
 * ramp. The Lab palette runs its cube and ramp between a background and a foreground, and
 * buildPalette picks between these palettes by strategy.
 */
#include "Grelmark/Core/Screen/Color.h"

#include <gtest/gtest.h>

using namespace grelmark;

namespace {

Color grey(uint8_t v) {
    return Color::fromBytes(v, v, v);
}

// Lab round trips may land one 8-bit step away.
void expectNear(const Color& actual, const Color& expected, const char* what) {
    // 257 is one 8-bit step in 16-bit units (65535 / 255), so 0x8000 and 0x8101 count as near but
    // 0x8000 and 0x8102 do not.
    auto near = [](uint16_t a, uint16_t b) { return std::abs(int(a) - int(b)) <= 257; };
    // All three components must be near at once, and the message prints both colours in rgb: form
    // so the failing component can be seen.
    EXPECT_TRUE(near(actual.red, expected.red) && near(actual.green, expected.green) &&
                near(actual.blue, expected.blue))
        << what << ": got " << actual.formatAsXcolor() << ", expected " << expected.formatAsXcolor();
}

} // namespace

TEST(Color, ParseColorAcceptsTheX11Forms) {
    struct Case {
        const char* text;
        Color expected;
    };
    // The digit count decides the split. "#fff800000" has nine digits, three per component, so
    // "fff" gives 0xfff0 and "800" gives 0x8000, while "rgb:ff/8/0" scales the single digit 8 to
    // 0x8888.
    const Case cases[] = {
        // "#" digits are the high bits of each component, not scaled.
        {"#fff", Color(0xf000, 0xf000, 0xf000)},
        {"#f00", Color(0xf000, 0, 0)},
        {"#ff8000", Color(0xff00, 0x8000, 0)},
        {"#fff800000", Color(0xfff0, 0x8000, 0)},
        {"#123456789abc", Color(0x1234, 0x5678, 0x9abc)},
        {"#ABCDEF", Color(0xab00, 0xcd00, 0xef00)},
        // "rgb:" components are scaled to the full range, each from its own digits.
        {"rgb:f/0/0", Color(65535, 0, 0)},
        {"rgb:ffff/0/0", Color(65535, 0, 0)},
        {"rgb:ff/8/0", Color(65535, 0x8888, 0)},
        {"rgb:800/0/fff", Color(0x8008, 0, 65535)},
        {"rgb:1234/5678/9abc", Color(0x1234, 0x5678, 0x9abc)},
        // "rgbi:" intensities from 0 to 1.
        {"rgbi:1/0/0.5", Color(65535, 0, 32768)},
        {"rgbi:0.25/1.0/.0", Color(16384, 65535, 0)},
    };
    for (const auto& c : cases) {
        auto parsed = Color::parseColor(std::string_view(c.text));
        // ASSERT ends the test at the first form that gives no value, so the dereference below
        // never sees an empty result.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text << " gave " << parsed->formatAsXcolor();
    }
}

// "#" needs 3, 6, 9 or 12 hex digits, so the 2, 4, 7 and 13 digit forms fail. "rgb:" components
// take one to four digits, and "rgbi:" intensities must be numbers from 0 to 1.
TEST(Color, ParseColorRejectsEverythingElse) {
    const char* rejected[] = {
        "red",      "",          "#",           "#ff",        "#ffff",          "#1234567",
        "#ggg",     "#fff ",     "rgb:",        "rgb:f/0",    "rgb:/0/0",       "rgb:fffff/0/0",
        "rgb:f",    "RGB:f/0/0", "rgb:f/0/",    "rgba:f/0/0", "#fffffffffffff", "rgbi:2/0/0",
        "rgbi:1/0", "rgbi:/0/0", "rgbi:1/0/0/", "rgbi:a/0/0", "rgbi:1.5/0/0"};
    for (const char* text : rejected)
        EXPECT_FALSE(Color::parseColor(std::string_view(text))) << text;
}

TEST(Color, FormatAsXcolorRoundTrips) {
    // Each component is written as four zero-padded hex digits, so 0x12 becomes 0012, and parsing
    // that text must give back every terminalAppColors entry exactly.
    EXPECT_EQ(Color(65535, 0, 0).formatAsXcolor(), "rgb:ffff/0000/0000");
    EXPECT_EQ(Color(0x12, 0xabcd, 0x0f00).formatAsXcolor(), "rgb:0012/abcd/0f00");
    for (const Color& c : Color::terminalAppColors()) {
        EXPECT_EQ(Color::parseColor(std::string_view(c.formatAsXcolor())), c);
    }
}

TEST(Color, XtermPaletteCubeAndGreys) {
    auto palette = Color::xtermPalette(Color::terminalAppColors());
    ASSERT_EQ(palette.size(), 256u);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(palette[size_t(i)], Color::terminalAppColors()[size_t(i)]);
    // Cube entries sit at 16 + 36r + 6g + b, with levels from 0 up to 255 and 95 as the first
    // level above zero. So 17 is b=1, 52 is r=1 and 196 is r=5.
    EXPECT_EQ(palette[16], grey(0));
    EXPECT_EQ(palette[17], Color::fromBytes(0, 0, 95));
    EXPECT_EQ(palette[16 + 36], Color::fromBytes(95, 0, 0));
    EXPECT_EQ(palette[196], Color::fromBytes(255, 0, 0));
    EXPECT_EQ(palette[231], grey(255));
    // The ramp runs from 8 at entry 232 to 238 at entry 255, which is 23 steps of 10.
    EXPECT_EQ(palette[232], grey(8));
    EXPECT_EQ(palette[255], grey(238));
    // A short base list is completed so that the palette always has 256 entries.
    EXPECT_EQ(Color::xtermPalette({}).size(), 256u);
}

TEST(Color, LabPaletteRunsFromBackgroundToForeground) {
    const Color black = grey(0), white = grey(255);
    struct Case {
        const char* name;
        Color background, foreground;
        bool harmonious;
        Color first, last; // entries 16 and 231
    };
    // Without the harmonious flag, a light theme's cube is still laid out dark to light, so entry
    // 16 is black even on a white background. With the flag, entry 16 is the background.
    const Case cases[] = {
        {"dark theme", black, white, false, black, white},
        {"light theme is turned dark to light", white, black, false, black, white},
        {"light theme, harmonious", white, black, true, white, black},
        {"default colours", Color::defaultBackground, Color::defaultForeground, false,
         Color::defaultBackground, Color::defaultForeground},
    };
    for (const auto& c : cases) {
        auto palette = Color::generateBase16LabPalette(Color::terminalAppColors(), c.background, c.foreground,
                                                       c.harmonious);
        ASSERT_EQ(palette.size(), 256u) << c.name;
        EXPECT_EQ(palette[1], Color::terminalAppColors()[1]) << c.name;
        expectNear(palette[16], c.first, c.name);
        expectNear(palette[231], c.last, c.name);
        // The pure-red corner of the cube is the base red.
        expectNear(palette[196], Color::terminalAppColors()[1], c.name);
    }
    // The grey ramp stays strictly between the two ends and brightens steadily.
    auto palette = Color::generateBase16LabPalette(Color::terminalAppColors(), black, white, false);
    // Only green is compared, and each ramp entry must exceed the one before it from 232 up to
    // 255.
    for (int i = 233; i < 256; i++)
        EXPECT_GT(palette[size_t(i)].green, palette[size_t(i) - 1].green) << i;
    EXPECT_GT(palette[232].green, 0);
    EXPECT_LT(palette[255].green, 65535);
}

TEST(Color, LabPaletteNeedsEightBaseColours) {
    std::vector<Color> few(Color::terminalAppColors().begin(), Color::terminalAppColors().begin() + 7);
    // Seven base colours are too few, so the Lab generator returns the xterm palette of the same
    // list.
    EXPECT_EQ(Color::generateBase16LabPalette(few, grey(255), grey(0), false), Color::xtermPalette(few));
}

TEST(Color, BuildPaletteFollowsTheStrategy) {
    const auto& base = Color::terminalAppColors();
    const Color bg = grey(255), fg = grey(0);
    // Both Lab strategies receive the same colours; only the harmonious flag differs, false for
    // base16Lab and true for base16LabHarmonious.
    EXPECT_EQ(Color::buildPalette(Ansi256PaletteStrategy::xterm, base, bg, fg), Color::xtermPalette(base));
    EXPECT_EQ(Color::buildPalette(Ansi256PaletteStrategy::base16Lab, base, bg, fg),
              Color::generateBase16LabPalette(base, bg, fg, false));
    EXPECT_EQ(Color::buildPalette(Ansi256PaletteStrategy::base16LabHarmonious, base, bg, fg),
              Color::generateBase16LabPalette(base, bg, fg, true));
}
