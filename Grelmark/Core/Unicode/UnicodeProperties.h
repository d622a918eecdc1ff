#pragma once
// The character rules behind the print path's property table, written against
// ICU.  The build runs them once over every code point to generate the table
// (Grelmark/Generators); tests compare the table with them.

#include <cstdint>
#include <unicode/uchar.h>

namespace grelmark::unicodeprops {

// Grapheme cluster break classes, in the table's 4-bit field.
enum class Gcb : uint8_t { other, cr, lf, control, extend, zwj, ri, prepend, spacingMark, l, v, t, lv, lvt };

inline bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
inline bool isEmojiModifier(char32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// Columns a scalar takes (-1 for controls); regional indicators count as wide.
inline int computeWidth(char32_t c) {
    if (c == 0) return 0;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return -1;
    if (c < 0x7F) return 1;
    switch (u_charType(UChar32(c))) {
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK: return 0;
    case U_MODIFIER_SYMBOL:
        if (isEmojiModifier(c)) return 0;
        if (c == 0xFF3E || c == 0xFF40 || c == 0xFFE3) return 2;
        break;
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return 0;
    case U_FORMAT_CHAR: return c == 0xAD ? 1 : 0;
    default: break;
    }
    if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return 0;
    if (isRegionalIndicator(c)) return 2;
    int eaw = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
    bool wide = eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ||
                u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION);
    return wide ? 2 : 1;
}

// Emoji that have a text and an emoji presentation selectable with U+FE0E/U+FE0F:
// the text-default emoji, and the emoji-default ones of the BMP.
inline bool computeHasVariationSequence(char32_t c) {
    if (!u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI) || isRegionalIndicator(c) || isEmojiModifier(c))
        return false;
    if (!u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION)) return true;
    return c < 0x10000;
}

inline Gcb computeGraphemeBreak(char32_t c) {
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_CR: return Gcb::cr;
    case U_GCB_LF: return Gcb::lf;
    case U_GCB_CONTROL: return Gcb::control;
    case U_GCB_EXTEND: return Gcb::extend;
    case U_GCB_ZWJ: return Gcb::zwj;
    case U_GCB_REGIONAL_INDICATOR: return Gcb::ri;
    case U_GCB_PREPEND: return Gcb::prepend;
    case U_GCB_SPACING_MARK: return Gcb::spacingMark;
    case U_GCB_L: return Gcb::l;
    case U_GCB_V: return Gcb::v;
    case U_GCB_T: return Gcb::t;
    case U_GCB_LV: return Gcb::lv;
    case U_GCB_LVT: return Gcb::lvt;
    default: return Gcb::other;
    }
}

inline bool computeExtendedPictographic(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

// One byte per code point: width + 1 in bits 0-1, variation sequence in
// bit 2, extended pictographic in bit 3, the break class in bits 4-7.
inline uint8_t packedProperties(char32_t c) {
    return uint8_t((computeWidth(c) + 1) | (computeHasVariationSequence(c) ? 4 : 0) |
                   (computeExtendedPictographic(c) ? 8 : 0) | (uint8_t(computeGraphemeBreak(c)) << 4));
}

} // namespace grelmark::unicodeprops
