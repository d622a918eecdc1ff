/*
 * Reads the generated property byte of each scalar and decides grapheme-cluster joining from the
 * break classes it holds. continuesCluster compares the class of the cluster's last scalar with
 * that of the candidate. It looks further back only for emoji ZWJ sequences, where it skips Extend
 * scalars to find a pictograph, and for regional-indicator pairs, where it counts trailing
 * indicators.
 */
#include "Grelmark/Core/Unicode/UnicodeUtil.h"

#include <cstdint>

namespace grelmark::UnicodeUtil {

namespace detail {
#include "UnicodePropertyTable.inc"
} // namespace detail

namespace {

using unicodeprops::Gcb;

inline Gcb graphemeBreak(char32_t c) {
    // The break class sits in bits 4-7, so shifting the byte right by 4 leaves 0-15 with no mask
    // needed.
    return Gcb(properties(c) >> 4);
}
inline bool isExtendedPictographic(char32_t c) {
    return (properties(c) & 8) != 0;
}

} // namespace

bool hasVariationSequence(char32_t rune) {
    return (properties(rune) & 4) != 0;
}

// An empty cluster never continues, so the first scalar always starts a new cluster.
bool continuesCluster(std::u32string_view cluster, char32_t next) {
    if (cluster.empty()) return false;
    Gcb left = graphemeBreak(cluster.back());
    Gcb right = graphemeBreak(next);
    // Controls and line ends always break.
    if (left == Gcb::cr || left == Gcb::lf || left == Gcb::control)
        return left == Gcb::cr && right == Gcb::lf;
    if (right == Gcb::cr || right == Gcb::lf || right == Gcb::control) return false;
    // Hangul syllable sequences.
    if (left == Gcb::l && (right == Gcb::l || right == Gcb::v || right == Gcb::lv || right == Gcb::lvt))
        return true;
    if ((left == Gcb::lv || left == Gcb::v) && (right == Gcb::v || right == Gcb::t)) return true;
    if ((left == Gcb::lvt || left == Gcb::t) && right == Gcb::t) return true;
    // Extenders, joiners, spacing marks, prepended characters.
    if (right == Gcb::extend || right == Gcb::zwj || right == Gcb::spacingMark) return true;
    if (left == Gcb::prepend) return true;
    // Emoji ZWJ sequences: ExtPict Extend* ZWJ x ExtPict.
    if (left == Gcb::zwj && isExtendedPictographic(next)) {
        // Walks back over Extend scalars that come before the trailing ZWJ. For example,
        // pictograph, Extend, ZWJ then a pictograph joins, because the walk stops on the first
        // pictograph.
        size_t i = cluster.size() - 1;
        while (i > 0 && graphemeBreak(cluster[i - 1]) == Gcb::extend)
            --i;
        return i > 0 && isExtendedPictographic(cluster[i - 1]);
    }
    // Flags: regional indicators pair up.
    if (left == Gcb::ri && right == Gcb::ri) {
        size_t count = 0;
        for (size_t i = cluster.size(); i > 0 && graphemeBreak(cluster[i - 1]) == Gcb::ri; --i)
            ++count;
        // An odd count of trailing indicators means the last one has no partner yet, so `next`
        // joins it. With two indicators already paired, a third starts a new cluster.
        return count % 2 == 1;
    }
    return false;
}

} // namespace grelmark::UnicodeUtil
