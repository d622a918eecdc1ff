#pragma once
// Character widths and grapheme-cluster joining for the print path.

#include "Grelmark/Core/Unicode/UnicodeProperties.h"

#include <cstdint>
#include <string_view>

namespace grelmark {

enum class RegionalIndicatorWidth : uint8_t { wide, narrow };

namespace UnicodeUtil {

namespace detail {
// The generated property table (UnicodeUtil.cpp): one byte per scalar,
// found through 256-scalar blocks; width + 1 in bits 0-1, variation
// sequences in bit 2, extended pictographic in bit 3, the grapheme break
// class in bits 4-7.
extern const uint16_t propertyStage1[];
extern const uint8_t propertyStage2[];
} // namespace detail

// The property byte of a scalar (inline: the print path asks for every character).
inline uint8_t properties(char32_t c) {
    if (c > 0x10FFFF) return 2; // width 1, nothing else
    return detail::propertyStage2[size_t(detail::propertyStage1[c >> 8]) * 256 + (c & 0xFF)];
}

// Whether the scalar has emoji/text variation sequences (U+FE0F / U+FE0E).
bool hasVariationSequence(char32_t rune);

constexpr bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
constexpr bool isVariationSelector(char32_t c) {
    return c == 0xFE0E || c == 0xFE0F;
}
constexpr char32_t zeroWidthJoiner = 0x200D;

// Columns a scalar occupies: 0 for marks and other zero-width characters,
// -1 for C0/C1 controls, 2 for East Asian wide/fullwidth and emoji
// presentation characters, otherwise 1.
inline int columnWidth(char32_t rune,
                       RegionalIndicatorWidth regionalIndicatorWidth = RegionalIndicatorWidth::wide) {
    if (regionalIndicatorWidth == RegionalIndicatorWidth::narrow && isRegionalIndicator(rune)) return 1;
    return int(properties(rune) & 3) - 1;
}

// Whether `next` continues the grapheme cluster `cluster` (UTF-32 scalars)
// instead of starting a new one, by the extended grapheme cluster rules.
bool continuesCluster(std::u32string_view cluster, char32_t next);

} // namespace UnicodeUtil
} // namespace grelmark
