#pragma once
// Tight loops that write runs of cells: blanking rows on every scroll and
// printing plain text are the engine's hottest stores.  A cell is written as
// an 8-byte head (code, width, payload) and a 16-byte tail (the attribute),
// both kept in registers, instead of being rebuilt through memory per cell.

#include "Grelmark/Core/Screen/CharData.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grelmark {

static_assert(sizeof(CharData) == 24 && offsetof(CharData, code) == 0, "the cell layout the loops assume");

namespace cellfill {

struct Split {
    uint64_t head;
    unsigned char tail[16];
};

inline Split split(const CharData& cell) {
    Split s;
    std::memcpy(&s.head, &cell, 8);
    std::memcpy(s.tail, reinterpret_cast<const unsigned char*>(&cell) + 8, 16);
    return s;
}

inline void store(unsigned char* at, uint64_t head, const unsigned char* tail) {
    std::memcpy(at, &head, 8);
    std::memcpy(at + 8, tail, 16);
}

} // namespace cellfill

namespace cellfill {

// Four copies of one cell (96 bytes), built once by operations that blank
// many cells or rows so that each fill starts from ready-made vectors.
struct Quad {
    alignas(32) unsigned char bytes[4 * sizeof(CharData)];
};

inline Quad quad(const CharData& value) {
    // The cell is read once into registers and stored four times.
    unsigned char cell[sizeof(CharData)];
    std::memcpy(cell, &value, sizeof(CharData));
    Quad q;
    std::memcpy(q.bytes, cell, sizeof(CharData));
    std::memcpy(q.bytes + 24, cell, sizeof(CharData));
    std::memcpy(q.bytes + 48, cell, sizeof(CharData));
    std::memcpy(q.bytes + 72, cell, sizeof(CharData));
    return q;
}

#if defined(__SSE2__)
// Groups of four cells (96 bytes) from the three registers that hold two
// cells; returns how many cells it wrote (a multiple of four).
inline int storeFourCellGroups(unsigned char* out, int n, __m128i a, __m128i b, __m128i c) {
    int i = 0;
    for (; i + 4 <= n; i += 4, out += 4 * sizeof(CharData)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 80), c);
    }
    return i;
}
#endif

// Sixteen-byte stores: four cells per iteration, then single cells.
inline void fillQuadNarrow(CharData* cells, int n, const Quad& q) {
    auto* out = reinterpret_cast<unsigned char*>(cells);
    int i = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(q.bytes));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(q.bytes + 16));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(q.bytes + 32));
        i = storeFourCellGroups(out, n, a, b, c);
        out += size_t(i) * sizeof(CharData);
    }
#endif
    for (; i < n; i++, out += sizeof(CharData))
        std::memcpy(out, q.bytes, sizeof(CharData));
}

// Whole rows (blanking on every scroll and erase): 32-byte stores where the
// CPU has them.  Writes all n cells.
void fillQuadWide(CharData* cells, int n, const Quad& q);

// A stretch of cells; erasing many rows collects them and fills them in one
// call.
struct Span {
    CharData* cells;
    int n;
};
void fillSpans(const Span* spans, int count, const Quad& q);

} // namespace cellfill

// Sets n cells to the quad's cell.
inline void fillCells(CharData* cells, int n, const cellfill::Quad& q) {
    if (n >= 8)
        cellfill::fillQuadWide(cells, n, q);
    else
        cellfill::fillQuadNarrow(cells, n, q);
}

// Sets n cells to `value`.  Short runs store from registers; long ones go
// through the quad.
inline void fillCells(CharData* cells, int n, const CharData& value) {
    if (n >= 16) {
        fillCells(cells, n, cellfill::quad(value));
        return;
    }
    auto* out = reinterpret_cast<unsigned char*>(cells);
    int i = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        unsigned char pair[2 * sizeof(CharData)];
        std::memcpy(pair, &value, sizeof(CharData));
        std::memcpy(pair + sizeof(CharData), &value, sizeof(CharData));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + 32));
        i = cellfill::storeFourCellGroups(out, n, a, b, c);
        out += size_t(i) * sizeof(CharData);
    }
#endif
    const cellfill::Split s = cellfill::split(value);
    for (; i < n; i++, out += sizeof(CharData))
        cellfill::store(out, s.head, s.tail);
}

// Writes n bytes as cells of width 1 in `attribute` with code = byte.
inline void writeAsciiCells(CharData* cells, const uint8_t* bytes, int n, const Attribute& attribute) {
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(offsetof(CharData, attribute) == 8 && sizeof(Attribute) == 15);
        // The head is code 0, width 1, no payload; the tail is the 15-byte
        // attribute read as two overlapping words, and the cell's last byte
        // (padding) zero.
        const uint64_t head = uint64_t(1) << 32;
        uint64_t lo, hi;
        std::memcpy(&lo, &attribute, 8);
        std::memcpy(&hi, reinterpret_cast<const unsigned char*>(&attribute) + 7, 8);
        hi >>= 8;
        auto* out = reinterpret_cast<unsigned char*>(cells);
#if defined(__SSE2__)
        const __m128i tail = _mm_set_epi64x(int64_t(hi), int64_t(lo));
        auto put = [&](unsigned char* at, uint8_t byte) {
            const uint64_t h = head | byte;
            std::memcpy(at, &h, 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 8), tail);
        };
#else
        auto put = [&](unsigned char* at, uint8_t byte) {
            const uint64_t h = head | byte;
            std::memcpy(at, &h, 8);
            std::memcpy(at + 8, &lo, 8);
            std::memcpy(at + 16, &hi, 8);
        };
#endif
        if (n == 1) {
            put(out, bytes[0]);
            return;
        }
        int i = 0;
        for (; i + 4 <= n; i += 4, out += 4 * sizeof(CharData)) {
            put(out, bytes[i]);
            put(out + 24, bytes[i + 1]);
            put(out + 48, bytes[i + 2]);
            put(out + 72, bytes[i + 3]);
        }
        for (; i < n; i++, out += sizeof(CharData))
            put(out, bytes[i]);
    } else {
        CharData cell;
        cell.attribute = attribute;
        for (int i = 0; i < n; i++) {
            cell.code = bytes[i];
            cells[i] = cell;
        }
    }
}

} // namespace grelmark
