#pragma once
// Character widths and grapheme-cluster joining for the print path.

#include "Grelmark/Core/Unicode/UnicodeProperties.h"

#include <cstdint>
#include <string_view>

namespace grelmark {

enum class RegionalIndicatorWidth : uint8_t { wide, narrow };

namespace UnicodeUtil {

// Columns a scalar occupies: 0 for marks and other zero-width characters,
// -1 for C0/C1 controls, 2 for East Asian wide/fullwidth and emoji
// presentation characters, otherwise 1.
int columnWidth(char32_t rune, RegionalIndicatorWidth regionalIndicatorWidth = RegionalIndicatorWidth::wide);

// Whether the scalar has emoji/text variation sequences (U+FE0F / U+FE0E).
bool hasVariationSequence(char32_t rune);

constexpr bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
constexpr bool isVariationSelector(char32_t c) {
    return c == 0xFE0E || c == 0xFE0F;
}
constexpr char32_t zeroWidthJoiner = 0x200D;

// Whether `next` continues the grapheme cluster `cluster` (UTF-32 scalars)
// instead of starting a new one, by the extended grapheme cluster rules.
bool continuesCluster(std::u32string_view cluster, char32_t next);

} // namespace UnicodeUtil
} // namespace grelmark
