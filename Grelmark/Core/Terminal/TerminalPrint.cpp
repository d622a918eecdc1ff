// The print path: printable runs from the parser become cells.  Plain ASCII
// goes straight to the buffer's run writer; everything else is decoded,
// measured and, where it continues the previous grapheme cluster, joined to
// the last written cell.

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/UnicodeUtil.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grelmark {

namespace {

// The first byte at or after p with the high bit set, or end.
const uint8_t* findNonAscii(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        for (; end - p >= 16; p += 16) {
            int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            if (mask) return p + __builtin_ctz(unsigned(mask));
        }
        if (p == end) return end;
        // The tail as one overlapping block, ignoring the bytes already seen.
        const uint8_t* last = end - 16;
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last))));
        mask &= ~((1u << (p - last)) - 1u);
        return mask ? last + __builtin_ctz(mask) : end;
    }
#endif
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (uint64_t high = word & 0x8080808080808080ull) return p + __builtin_ctzll(high) / 8;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

// Number of bytes of the UTF-8 sequence led by `lead`, or 0 for a byte that
// cannot start one; `lo`/`hi` bound the second byte.
inline int sequenceLength(uint8_t lead, uint8_t& lo, uint8_t& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (lead < 0xC2) return 0;
    if (lead <= 0xDF) return 2;
    if (lead <= 0xEF) {
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
        return 3;
    }
    if (lead <= 0xF4) {
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
        return 4;
    }
    return 0;
}

} // namespace

void Terminal::printAscii(ByteSpan run) {
    if (pendingUtf8Length != 0 || charset != nullptr || insertMode) {
        print(run);
        return;
    }
    Buffer& buf = *buffer;
    if (buf.putAsciiInRow(run.data(), run.size(), curAttr)) {
        lastClusterOpen = false;
        updateCursorRow(buf.y());
        return;
    }
    printAsciiAcrossRows(run);
}

// A run that wraps, or meets the edge with autowrap off.
void Terminal::printAsciiAcrossRows(ByteSpan run) {
    const int startY = buffer->y();
    const int consumed = buffer->insertAsciiRun(run, curAttr);
    lastClusterOpen = false;
    if (consumed != int(run.size())) {
        printGeneral(run.subspan(size_t(consumed)));
        lastClusterOpen = false;
    }
    const int y = buffer->y();
    if (y != startY) updateRange(y < startY ? y : startY);
    updateRange(y);
}

void Terminal::print(ByteSpan run) {
    const uint8_t* p = run.data();
    const uint8_t* const end = p + run.size();
    const int startY = buffer->y();

    if (pendingUtf8Length == 0 && charset == nullptr && !insertMode) {
        const uint8_t* asciiEnd = findNonAscii(p, end);
        if (asciiEnd == end) {
            int consumed = buffer->insertAsciiRun(ByteSpan(p, size_t(end - p)), curAttr);
            lastClusterOpen = false;
            if (consumed == int(run.size())) {
                int y = buffer->y();
                if (y != startY) updateRange(y < startY ? y : startY);
                updateRange(y);
                return;
            }
            p += consumed;
        }
    }
    printGeneral(ByteSpan(p, size_t(end - p)));
    int y = buffer->y();
    updateRange(y < startY ? y : startY);
    updateRange(y > startY ? y : startY);
}

void Terminal::printGeneral(ByteSpan run) {
    const uint8_t* p = run.data();
    const uint8_t* const end = p + run.size();
    while (p < end) {
        // Complete a character held over from the previous run.
        if (pendingUtf8Length > 0) {
            uint8_t lo, hi;
            int need = sequenceLength(pendingUtf8[0], lo, hi);
            while (pendingUtf8Length < need && p < end) {
                uint8_t b = *p;
                uint8_t min = pendingUtf8Length == 1 ? lo : 0x80;
                uint8_t max = pendingUtf8Length == 1 ? hi : 0xBF;
                if (b < min || b > max) break;
                pendingUtf8[pendingUtf8Length++] = b;
                ++p;
            }
            if (pendingUtf8Length < need && p == end) return; // still incomplete
            if (pendingUtf8Length < need) {
                // Broken sequence: show the lead byte, go on with the byte that broke it.
                uint8_t lead = pendingUtf8[0];
                pendingUtf8Length = 0;
                printCharacter(lead, UnicodeUtil::columnWidth(lead, options.regionalIndicatorWidth));
                continue;
            }
            char32_t c = pendingUtf8[0] & (0xFF >> (need + 1));
            for (int i = 1; i < need; ++i)
                c = (c << 6) | (pendingUtf8[i] & 0x3F);
            pendingUtf8Length = 0;
            printCharacter(c, UnicodeUtil::columnWidth(c, options.regionalIndicatorWidth));
            continue;
        }

        uint8_t b = *p;
        if (b < 0x80) {
            if (charset) {
                if (char32_t replacement = charset->replacement(b); replacement != 0 && b <= 0x7E) {
                    ++p;
                    CharData cell;
                    cell.code = int32_t(replacement);
                    cell.width = 1;
                    cell.attribute = curAttr;
                    buffer->insertCharacter(cell);
                    lastClusterOpen = false;
                    continue;
                }
            }
            if (b == 0x7F) {
                ++p; // DEL has no width
                continue;
            }
            if (charset == nullptr && !insertMode) {
                const uint8_t* asciiEnd = findNonAscii(p, end);
                int consumed = buffer->insertAsciiRun(ByteSpan(p, size_t(asciiEnd - p)), curAttr);
                lastClusterOpen = false;
                if (consumed > 0) {
                    p += consumed;
                    continue;
                }
            }
            ++p;
            printCharacter(b, 1);
            continue;
        }

        uint8_t lo, hi;
        int need = sequenceLength(b, lo, hi);
        if (need == 0) {
            ++p;
            printCharacter(b, UnicodeUtil::columnWidth(b, options.regionalIndicatorWidth));
            continue;
        }
        if (end - p < need) {
            // Possibly split across reads: keep what we have if it is valid so far.
            int have = int(end - p);
            bool valid = true;
            for (int i = 1; i < have && valid; ++i)
                valid = i == 1 ? (p[i] >= lo && p[i] <= hi) : (p[i] >= 0x80 && p[i] <= 0xBF);
            if (valid) {
                for (int i = 0; i < have; ++i)
                    pendingUtf8[i] = p[i];
                pendingUtf8Length = have;
                return;
            }
        }
        int got = 1;
        if (p[1] >= lo && p[1] <= hi) {
            got = 2;
            while (got < need && p + got < end && p[got] >= 0x80 && p[got] <= 0xBF)
                ++got;
        }
        if (got < need) {
            ++p;
            printCharacter(b, UnicodeUtil::columnWidth(b, options.regionalIndicatorWidth));
            continue;
        }
        char32_t c = b & (0xFF >> (need + 1));
        for (int i = 1; i < need; ++i)
            c = (c << 6) | (p[i] & 0x3F);
        p += need;
        printCharacter(c, UnicodeUtil::columnWidth(c, options.regionalIndicatorWidth));
    }
}

void Terminal::printCharacter(char32_t c, int width) {
    bool mayJoin = width == 0 || lastClusterOpen || UnicodeUtil::isRegionalIndicator(c);
    if (mayJoin && tryJoinLastCell(c, width)) return;
    if (width <= 0) return;
    CharData cell;
    cell.code = int32_t(c);
    cell.width = int8_t(width);
    cell.attribute = curAttr;
    buffer->insertCharacter(cell);
    lastClusterOpen = false;
}

std::u32string_view Terminal::clusterView(int32_t code, char32_t& scratch) const {
    return graphemes.cluster(code, scratch);
}

bool Terminal::tryJoinLastCell(char32_t c, int width) {
    const auto& last = buffer->lastBufferStorage;
    if (last.y < 0 || last.cols != cols || last.rows != rows) return false;
    auto& lines = buffer->lines();
    int row = last.y;
    int col = last.x;
    bool isRegional = UnicodeUtil::isRegionalIndicator(c);
    if (isRegional && options.regionalIndicatorWidth == RegionalIndicatorWidth::narrow &&
        !(row == buffer->yBase() + buffer->y() && col == buffer->x() - 1)) {
        // A narrow flag half joins the cell directly left of the cursor.
        row = buffer->yBase() + buffer->y();
        col = buffer->x() - 1;
    }
    if (row < 0 || row >= lines.count() || col < 0 || col >= cols) return false;
    BufferLine& line = lines[row];
    if (col >= line.count()) return false;
    CharData cell = line[col];
    if (cell.code == 0) return false;

    char32_t scratch;
    const std::u32string_view cluster = clusterView(cell.code, scratch);
    const char32_t first = cluster[0];
    const size_t length = cluster.size();
    bool endsWithJoiner = cluster.back() == UnicodeUtil::zeroWidthJoiner;
    bool singleRegional = length == 1 && UnicodeUtil::isRegionalIndicator(first);
    if (!(width == 0 || endsWithJoiner || (isRegional && singleRegional))) return false;
    if (isRegional && options.regionalIndicatorWidth == RegionalIndicatorWidth::narrow && cell.width != 1)
        return false;

    if (!UnicodeUtil::continuesCluster(cluster, c)) return false;
    if (UnicodeUtil::isVariationSelector(c) && !UnicodeUtil::hasVariationSequence(first))
        return true; // a selector the base character does not take is ignored
    if (length >= maxClusterLength) return width <= 0;

    // `cluster` may point into the table that join changes: not used after this.
    const int32_t joined = graphemes.join(cell.code, c);
    if (joined == 0) return width <= 0; // the table is full: the mark is dropped
    cell.code = joined;
    lastClusterOpen = c == UnicodeUtil::zeroWidthJoiner;
    bool nextColumnExists = col + 1 < cols;
    bool cursorAfterCell = row == buffer->yBase() + buffer->y() && buffer->x() == col + cell.width;
    CharData* cells = line.data();
    if (cell.width == 1 && nextColumnExists &&
        ((c == 0xFE0F && UnicodeUtil::hasVariationSequence(first)) || (isRegional && singleRegional))) {
        cell.width = 2;
        CharData filler;
        filler.code = 0;
        filler.width = 0;
        filler.attribute = cell.attribute;
        if (col + 1 < line.count()) cells[col + 1] = filler;
        if (cursorAfterCell) buffer->setX(buffer->x() + 1);
    } else if (cell.width == 2 && c == 0xFE0E) {
        cell.width = 1;
        if (col + 1 < line.count()) {
            CharData blank;
            blank.attribute = cell.attribute;
            cells[col + 1] = blank;
        }
        if (cursorAfterCell) buffer->setX(buffer->x() - 1);
    }
    cells[col] = cell;
    line.touch();
    updateRange(row - buffer->yDisp());
    return true;
}

} // namespace grelmark
