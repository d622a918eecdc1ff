// The print path: printable runs from the parser become cells.  Two ways:
// plain ASCII that fits in the cursor row, with nothing that changes how
// bytes become cells, is copied straight into the row (printAscii); all else
// takes the general path, which decodes, measures and writes runs of simple
// characters straight into the row too, and joins what continues the
// previous grapheme cluster to the last written cell.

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

// The first byte at or after p with the high bit set, or end.  DEL never
// reaches the printer: the parser drops it in the ground state.
const uint8_t* findNonAscii(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        auto stops = [&](const uint8_t* at) {
            return unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
        };
        for (; end - p >= 16; p += 16) {
            if (unsigned mask = stops(p)) return p + __builtin_ctz(mask);
        }
        if (p == end) return end;
        // The tail as one overlapping block, ignoring the bytes already seen.
        const uint8_t* last = end - 16;
        unsigned mask = stops(last);
        mask &= ~((1u << (p - last)) - 1u);
        return mask ? last + __builtin_ctz(mask) : end;
    }
#endif
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t stop = word & 0x8080808080808080ull;
        if (stop) return p + __builtin_ctzll(stop) / 8;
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
    // The fast path: plain ASCII that fits in the cursor row, with nothing
    // that changes how bytes become cells.
    if (pendingUtf8Length == 0 && charset == nullptr && !insertMode &&
        buffer->putAsciiInRow(run.data(), run.size(), curAttr)) {
        lastClusterOpen = false;
        updateCursorRow(buffer->y());
        return;
    }
    printGeneral(run, true);
}

void Terminal::print(ByteSpan run) {
    printGeneral(run, false);
}

void Terminal::printGeneral(ByteSpan run, bool allAscii) {
    const int startY = buffer->y();
    if (allAscii && pendingUtf8Length == 0 && charset == nullptr && !insertMode) {
        // ASCII that wraps (or meets the edge with autowrap off): the
        // buffer's run writer takes it whole.
        const int consumed = buffer->insertAsciiRun(run, curAttr);
        lastClusterOpen = false;
        if (consumed < int(run.size())) writeGeneral(run.subspan(size_t(consumed)), true);
    } else {
        writeGeneral(run, allAscii);
    }
    const int y = buffer->y();
    if (y != startY) updateRange(std::min(y, startY));
    updateRange(std::max(y, startY));
}

// The general path.  ASCII text, characters of one scalar and width 1 or 2
// that start no cluster with the cell before them, and marks on the cell just
// written are written straight into the cursor row while they fit (a run),
// with the cursor and the last written cell brought up to date once at the
// end of the run; everything else (wraps, joiners, selectors, flags, insert
// mode, charsets) goes through the buffer's writers one at a time.
void Terminal::writeGeneral(ByteSpan run, bool allAscii) {
    const uint8_t* p = run.data();
    const uint8_t* const end = p + run.size();
    CharData cell; // the run's cells: a character, the filler after a wide one
    cell.attribute = curAttr;
    CharData filler = cell;
    filler.width = 0;
    CharData* cells = nullptr; // the cursor row while a run is open
    int x = 0;                 // the run's cursor column
    int right = -1;            // the last column the run may use
    int last = -1;             // the run's last written cell, -1 for none yet
    auto openRun = [&] {
        cells = buffer->beginRun(x, right);
        return cells != nullptr;
    };
    auto endRun = [&] {
        if (!cells) return;
        buffer->endRun(x, last);
        cells = nullptr;
        last = -1;
    };
    auto put = [&](char32_t c, int width) {
        if (width == 0 && last >= 0 && c != UnicodeUtil::zeroWidthJoiner &&
            !UnicodeUtil::isVariationSelector(c)) {
            // A mark on the run's last cell: it joins or is dropped, and
            // nothing else about the cell changes.
            CharData& target = cells[last];
            char32_t scratch;
            const std::u32string_view cluster = graphemes.cluster(target.code, scratch);
            if (cluster.size() < maxClusterLength && UnicodeUtil::continuesCluster(cluster, c)) {
                if (const int32_t joined = graphemes.join(target.code, c)) target.code = joined;
            }
            return;
        }
        if (width > 0 && !lastClusterOpen && !UnicodeUtil::isRegionalIndicator(c)) {
            if ((cells || openRun()) && x + width - 1 <= right) {
                cell.code = int32_t(c);
                cell.width = int8_t(width);
                last = x;
                cells[x++] = cell;
                if (width == 2) cells[x++] = filler;
                return;
            }
        }
        endRun();
        printCharacter(c, width);
    };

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
            if (pendingUtf8Length < need && p == end) break; // still incomplete
            if (pendingUtf8Length < need) {
                // Broken sequence: show each byte held as a run that held the
                // whole sequence would (all of them, not only the lead), and
                // go on with the byte that broke it.
                const int held = pendingUtf8Length;
                pendingUtf8Length = 0;
                for (int i = 0; i < held; ++i)
                    put(pendingUtf8[i],
                        UnicodeUtil::columnWidth(pendingUtf8[i], options.regionalIndicatorWidth));
                continue;
            }
            char32_t c = pendingUtf8[0] & (0xFF >> (need + 1));
            for (int i = 1; i < need; ++i)
                c = (c << 6) | (pendingUtf8[i] & 0x3F);
            pendingUtf8Length = 0;
            put(c, UnicodeUtil::columnWidth(c, options.regionalIndicatorWidth));
            continue;
        }

        uint8_t b = *p;
        if (b < 0x80) {
            if (charset) {
                if (char32_t replacement = charset->replacement(b); replacement != 0 && b <= 0x7E) {
                    ++p;
                    endRun();
                    CharData replaced;
                    replaced.code = int32_t(replacement);
                    replaced.width = 1;
                    replaced.attribute = curAttr;
                    buffer->insertCharacter(replaced);
                    lastClusterOpen = false;
                    continue;
                }
            }
            if (charset == nullptr && !insertMode) {
                const uint8_t* asciiEnd = allAscii ? end : findNonAscii(p, end);
                const int n = int(asciiEnd - p);
                lastClusterOpen = false;
                if (cells && x + n - 1 <= right) {
                    writeAsciiCells(cells + x, p, n, curAttr);
                    x += n;
                    last = x - 1;
                    p = asciiEnd;
                    continue;
                }
                // Without an open run (or past its end) the buffer's own run
                // writer takes the text, wrapping it as it goes.
                endRun();
                const int consumed = buffer->insertAsciiRun(ByteSpan(p, size_t(n)), curAttr);
                if (consumed > 0) {
                    p += consumed;
                    // Carry on in the row the text ended in, so that marks
                    // join its last character straight away.
                    if (p < end && openRun()) last = x - 1;
                    continue;
                }
            }
            ++p;
            endRun();
            printCharacter(b, 1);
            continue;
        }

        uint8_t lo, hi;
        int need = sequenceLength(b, lo, hi);
        if (need == 0) {
            ++p;
            put(b, UnicodeUtil::columnWidth(b, options.regionalIndicatorWidth));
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
                break;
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
            put(b, UnicodeUtil::columnWidth(b, options.regionalIndicatorWidth));
            continue;
        }
        char32_t c = b & (0xFF >> (need + 1));
        for (int i = 1; i < need; ++i)
            c = (c << 6) | (p[i] & 0x3F);
        p += need;
        put(c, UnicodeUtil::columnWidth(c, options.regionalIndicatorWidth));
    }
    endRun();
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
    const auto& last = buffer->lastWritten;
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
