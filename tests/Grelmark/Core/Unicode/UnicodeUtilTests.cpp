/*
 * Checks UnicodeUtil's per-code-point lookups (columnWidth, hasVariationSequence and
 * continuesCluster) against hand-picked cases. It then checks every code point against the
 * unicodeprops computation. The hand cases fix the width rules: -1 for control characters, 0 for
 * NUL and for combining, joining and zero-width characters, 2 for wide and emoji characters, and 1
 * for the rest.
 */
#include "Grelmark/Core/Unicode/UnicodeUtil.h"

#include <gtest/gtest.h>

using namespace grelmark;
using namespace grelmark::UnicodeUtil;

TEST(UnicodeUtil, ColumnWidths) {
    struct Case {
        char32_t rune;
        int width;
    };
    // The cases sit on the edges of ranges. For example, 0x1100 and 0x115F are both 2 while 0x1160
    // and 0x11FF are 0. A regional indicator (0x1F1E6) counts 2 under the default setting.
    const Case cases[] = {
        {0, 0},       {0x07, -1},   {0x1F, -1},   {0x7F, -1},   {0x85, -1},    {'a', 1},     {0xA0, 1},
        {0xAD, 1},    {0x301, 0},   {0x93E, 0},   {0x20DD, 0},  {0x200B, 0},   {0x200D, 0},  {0x2028, 0},
        {0xFE0F, 0},  {0x1160, 0},  {0x11FF, 0},  {0xD7B0, 0},  {0x1100, 2},   {0x115F, 2},  {0x231A, 2},
        {0x2329, 2},  {0x23F0, 2},  {0x4E00, 2},  {0xAC00, 2},  {0xFF21, 2},   {0xFF3E, 2},  {0xFFE3, 2},
        {0x1F3FB, 0}, {0x1F600, 2}, {0x1F1E6, 2}, {0x1FAF8, 2}, {0x20000, 2},  {0x2FFFD, 2}, {0x3FFFD, 2},
        {0x2764, 1},  {0x3B1, 1},   {0x416, 1},   {0xE9, 1},    {0x10FFFF, 1}, {0x1F6E9, 1}, {0xE0001, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnWidth(c.rune), c.width) << std::hex << uint32_t(c.rune);
    // With RegionalIndicatorWidth::narrow the same indicator takes one column, so the width of
    // flags depends on the caller's choice.
    EXPECT_EQ(columnWidth(0x1F1E6, RegionalIndicatorWidth::narrow), 1);
}

TEST(UnicodeUtil, VariationSequences) {
    // Each of these characters has a variation sequence. The second list, which includes a wide
    // ideograph, an emoji and a skin-tone modifier, has none.
    for (char32_t c : {U'#', U'*', U'0', U'9', U'\u00A9', U'\u00AE', U'\u203C', U'\u2764', U'\u231A',
                       U'\U0001F6E9', U'\U0001F6F0', U'\U0001F6F3'})
        EXPECT_TRUE(hasVariationSequence(c)) << std::hex << uint32_t(c);
    for (char32_t c : {U'a', U'\u4E00', U'\U0001F600', U'\U0001F1E6', U'\U0001F3FB', U'\U0001F6F4'})
        EXPECT_FALSE(hasVariationSequence(c)) << std::hex << uint32_t(c);
}

TEST(UnicodeUtil, ClusterContinuation) {
    struct Case {
        std::u32string cluster;
        char32_t next;
        bool joins;
    };
    // Each case asks whether next joins the cluster built so far. The two flag cases show the
    // pairing: a second regional indicator joins the first, and a third starts a new cluster.
    const Case cases[] = {
        {U"e", 0x301, true},                                  // combining mark
        {U"a", U'b', false},                                  // two letters
        {U"\u1100", 0x1161, true},                            // Hangul L + V
        {U"\u1100\u1161", 0x11A8, true},                      // LV + T
        {U"\uAC00", 0x1161, true},                            // LV syllable + V
        {U"\U0001F468", 0x200D, true},                        // emoji + ZWJ
        {U"\U0001F468\u200D", 0x1F469, true},                 // ZWJ + pictograph
        {U"a\u200D", 0x1F469, false},                         // ZWJ after a letter does not glue
        {U"\U0001F44D", 0x1F3FD, true},                       // skin tone
        {U"\U0001F1F0", 0x1F1F7, true},                       // first flag pair
        {U"\U0001F1F0\U0001F1F7", 0x1F1FA, false},            // third indicator starts a new flag
        {U"\u2764", 0xFE0F, true},                            // variation selector
        {U"\u0915", 0x93E, true},                             // spacing mark
        {U"\U0001F468\u200D\U0001F469\u200D", 0x1F467, true}, // family
    };
    // continuesCluster gets the whole cluster, not just its last character. That is how a ZWJ
    // after an emoji can glue while a ZWJ after a letter does not, and how a third indicator can
    // be refused.
    for (const auto& c : cases)
        EXPECT_EQ(continuesCluster(c.cluster, c.next), c.joins) << std::hex << uint32_t(c.next);
}

TEST(UnicodeUtil, GeneratedTableMatchesTheRules) {
    // Every code point: the table the build generated agrees with ICU now.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        int width = unicodeprops::computeWidth(c);
        if (columnWidth(c) != width ||
            hasVariationSequence(c) != unicodeprops::computeHasVariationSequence(c)) {
            // Stops at the first mismatch, so a bad table reports one code point rather than a
            // failure for each of the 0x110000 values.
            ADD_FAILURE() << "table differs at U+" << std::hex << uint32_t(c);
            return;
        }
    }
}
