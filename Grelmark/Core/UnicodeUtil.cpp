/*
 * Works out how many terminal columns a code point takes and whether a code point joins the
 * grapheme cluster before it, using ICU character properties. Widths of the Basic Multilingual
 * Plane come from a table that computeWidth fills on first use; other code points are computed on
 * each call. continuesCluster usually looks only at the cluster's last code point, but for emoji
 * joiner sequences and regional indicator pairs it also scans further back through the cluster.
 */
#include "Grelmark/Core/UnicodeUtil.h"

#include <array>
#include <unicode/uchar.h>

namespace grelmark::UnicodeUtil {

namespace {

bool isEmojiModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

bool isWide(char32_t c) {
    int eaw = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
    return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION);
}

int computeWidth(char32_t c) {
    // NUL takes no column at all, while other controls get -1 on the next line, so callers must
    // handle a negative width.
    if (c == 0) return 0;
    // C0 controls, DEL and the C1 range are not printable and report -1.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return -1;
    // Printable ASCII is one column and skips every ICU lookup.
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
    // These two fixed ranges count as zero columns whatever their general category was.
    if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return 0;
    if (isRegionalIndicator(c)) return 2;
    // Wide means East Asian Wide or Fullwidth, or emoji shown as emoji by default.
    return isWide(c) ? 2 : 1;
}

// Widths of the Basic Multilingual Plane, computed once on first use so the
// print path pays one load per character instead of several property lookups.
struct BmpWidths {
    // int8_t is enough because every width lies between -1 and 2, which keeps the table at 64 KiB.
    std::array<int8_t, 0x10000> width;
    BmpWidths() {
        for (char32_t c = 0; c < 0x10000; ++c) width[c] = int8_t(computeWidth(c));
    }
};

const BmpWidths& bmpWidths() {
    // A function-local static is built once, on the first BMP lookup, and C++ makes that
    // initialization safe when several threads call it.
    static const BmpWidths table;
    return table;
}

// Emoji that have a text and an emoji presentation selectable with U+FE0E/U+FE0F:
// the text-default emoji, and the emoji-default ones of the BMP.
bool computeHasVariationSequence(char32_t c) {
    // Regional indicators and the code points isEmojiModifier matches never take a selector.
    if (!u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI) || isRegionalIndicator(c) || isEmojiModifier(c)) return false;
    if (!u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION)) return true;
    // Emoji shown as emoji by default qualify only in the BMP, so a supplementary one with default
    // emoji presentation returns false.
    return c < 0x10000;
}

// Mirrors the ICU grapheme break classes that the rules below test; every other class becomes
// other.
enum class Gcb : uint8_t { other, cr, lf, control, extend, zwj, ri, prepend, spacingMark, l, v, t, lv, lvt };

Gcb graphemeBreak(char32_t c) {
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

bool isExtendedPictographic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC); }

} // namespace

int columnWidth(char32_t rune, RegionalIndicatorWidth regionalIndicatorWidth) {
    // The table also holds -1 for controls, so the caller gets the same result computeWidth would
    // give.
    if (rune < 0x10000) return bmpWidths().width[rune];
    if (isRegionalIndicator(rune)) return regionalIndicatorWidth == RegionalIndicatorWidth::narrow ? 1 : 2;
    // Values beyond the Unicode range count as one column and never reach ICU.
    if (rune > 0x10FFFF) return 1;
    return computeWidth(rune);
}

// The range check runs first so ICU only sees valid code points.
bool hasVariationSequence(char32_t rune) { return rune <= 0x10FFFF && computeHasVariationSequence(rune); }

bool continuesCluster(std::u32string_view cluster, char32_t next) {
    // An empty cluster has nothing to continue, so next starts a new one.
    if (cluster.empty()) return false;
    Gcb left = graphemeBreak(cluster.back());
    Gcb right = graphemeBreak(next);
    // Controls and line ends always break.
    if (left == Gcb::cr || left == Gcb::lf || left == Gcb::control) return left == Gcb::cr && right == Gcb::lf;
    if (right == Gcb::cr || right == Gcb::lf || right == Gcb::control) return false;
    // Hangul syllable sequences.
    if (left == Gcb::l && (right == Gcb::l || right == Gcb::v || right == Gcb::lv || right == Gcb::lvt)) return true;
    if ((left == Gcb::lv || left == Gcb::v) && (right == Gcb::v || right == Gcb::t)) return true;
    if ((left == Gcb::lvt || left == Gcb::t) && right == Gcb::t) return true;
    // Extenders, joiners, spacing marks, prepended characters.
    if (right == Gcb::extend || right == Gcb::zwj || right == Gcb::spacingMark) return true;
    if (left == Gcb::prepend) return true;
    // Emoji ZWJ sequences: ExtPict Extend* ZWJ x ExtPict.
    if (left == Gcb::zwj && isExtendedPictographic(next)) {
        // Skip the Extend run before the ZWJ: for [pictograph, Extend, ZWJ], i goes from 2 to 1,
        // and cluster[0] is the pictograph, so the result is true; for a lone ZWJ, i is 0 and the
        // result is false.
        size_t i = cluster.size() - 1;
        while (i > 0 && graphemeBreak(cluster[i - 1]) == Gcb::extend) --i;
        return i > 0 && isExtendedPictographic(cluster[i - 1]);
    }
    // Flags: regional indicators pair up.
    if (left == Gcb::ri && right == Gcb::ri) {
        size_t count = 0;
        // Counts the trailing regional indicators; an odd count means the last one has no partner
        // yet.
        for (size_t i = cluster.size(); i > 0 && graphemeBreak(cluster[i - 1]) == Gcb::ri; --i) ++count;
        // One trailing indicator lets next join and form a flag; two trailing indicators are a
        // full flag, so next starts a new cluster.
        return count % 2 == 1;
    }
    // Any other pair, such as two plain letters, breaks.
    return false;
}

} // namespace grelmark::UnicodeUtil
