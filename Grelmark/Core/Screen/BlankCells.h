#pragma once
// The cells that the editing control functions write, and the parameter
// arithmetic they share.  Erasing, inserting and scrolling never invent a
// rendition: a new cell is one of four fixed kinds that differ only in code
// and background.

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Core/Screen/CharData.h"

#include <algorithm>
#include <cstdint>

namespace grelmark::blank {

// Empty, on the current background: what erasing and scrolling leave.
inline CharData backgroundBlank(const Attribute& current) {
    CharData cell;
    cell.bg = current.bg;
    return cell;
}

// Empty in the default colours: what SU and SD scroll in.
inline CharData defaultBlank() {
    return CharData::Null;
}

// A space on the current background: what deleted columns leave.
inline CharData backgroundSpace(const Attribute& current) {
    CharData cell = backgroundBlank(current);
    cell.code = 0x20;
    return cell;
}

// A space in the empty attribute: what inserted columns open.
inline CharData emptySpace() {
    CharData cell;
    cell.code = 0x20;
    cell.setRendition(Attribute::empty);
    return cell;
}

// n = max(p, 1), saturated at `cap`: a huge parameter cannot loop for long
// nor overflow the arithmetic that follows.
inline int count(int64_t p, int64_t cap) {
    return int(std::clamp<int64_t>(p, 1, std::max<int64_t>(cap, 1)));
}

// A parameter as a screen coordinate bound, saturated to [lo, hi].
inline int bounded(int64_t p, int64_t lo, int64_t hi) {
    return int(std::clamp<int64_t>(p, lo, hi));
}

// After the cells [from, to) of a row changed, a wide character that lost
// one of its halves at either edge would draw over its neighbour or leave a
// stray filler: blank what is left of it.
inline void repairSplitWide(BufferLine& line, int from, int to, const CharData& fill) {
    // Reads go straight to the cells (set() does not move them); nothing is
    // written in the common case of no wide character at either edge.
    const int n = line.count();
    const CharData* cells = line.data();
    auto fixPair = [&](int left) {
        if (left < 0 || left >= n) return;
        if (left + 1 >= n) {
            // A wide character in the last column has no room for its right half.
            if (cells[left].width == 2) line.set(left, fill);
            return;
        }
        const int leftWidth = cells[left].width;
        const int rightWidth = cells[left + 1].width;
        if (leftWidth == 2 && rightWidth != 0)
            line.set(left, fill);
        else if (rightWidth == 0 && leftWidth != 2)
            line.set(left + 1, fill);
    };
    fixPair(from - 1);
    if (to - 1 != from - 1) fixPair(to - 1);
}

} // namespace grelmark::blank
