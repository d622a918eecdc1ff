/*
 * Checks Attribute::toSgr and how CharData stores code points. In each case shown the SGR text
 * starts with a reset 0, then the style codes, then the colours. Palette colours 0–7 use 30s and
 * 40s, 8–15 use 90s and 100s, and others use 38;5 and 48;5. True colours use 38;2 and 48;2.
 */
#include "Grelmark/Core/Screen/CharData.h"

#include <gtest/gtest.h>

using namespace grelmark;

TEST(Attribute, ToSgrRendersStylesAndColours) {
    struct Case {
        Attribute rendition;
        const char* expected;
    };
    Attribute boldRed;
    boldRed.style = CharacterStyle::bold;
    boldRed.fg = AttrColor::ansi256(1);
    Attribute palette;
    palette.fg = AttrColor::ansi256(200);
    palette.bg = AttrColor::ansi256(16);
    Attribute bright;
    bright.fg = AttrColor::ansi256(9);
    // Palette 9 renders as 91 and palette 12 as 104, the index minus 8 added to 90 or 100.
    bright.bg = AttrColor::ansi256(12);
    bright.style = CharacterStyle::underline | CharacterStyle::inverse | CharacterStyle::italic;
    Attribute rgb;
    rgb.fg = AttrColor::trueColor(1, 2, 3);
    rgb.bg = AttrColor::trueColor(255, 0, 10);
    const Case cases[] = {
        {Attribute{}, "0m"},       {Attribute::empty, "0m"},
        {boldRed, "0;1;31m"},      {palette, "0;38;5;200;48;5;16m"},
        {bright, "0;4;7;91;104m"}, {rgb, "0;38;2;1;2;3;48;2;255;0;10m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rendition.toSgr(), c.expected);
}

// The Null cell has code 0, width 1 and extras code 0. The surrogate 0xD800 has no UTF-8 form and
// reads back as a space, while 0x1F600 at width 2 encodes as four UTF-8 bytes.
TEST(CharData, NullCellAndCharacter) {
    EXPECT_EQ(CharData::Null.code, 0);
    EXPECT_EQ(CharData::Null.width, 1);
    EXPECT_EQ(CharData::Null.extras, 0);
    CharData cell;
    cell.setValue(0xE9, 1);
    EXPECT_EQ(cell.getCharacter(), "\xC3\xA9");
    cell.setValue(0xD800, 1);
    EXPECT_EQ(cell.getCharacter(), " ");
    cell.setValue(0x1F600, 2);
    EXPECT_EQ(cell.getCharacter(), "\xF0\x9F\x98\x80");
}
