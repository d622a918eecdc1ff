#pragma once
// Tight loops that write runs of cells: blanking rows on every scroll and
// printing plain text are the engine's hottest stores.  A cell is 16 bytes,
// so a fill stores one ready-made vector per cell (two per 32-byte store
// where the CPU has them), and printed text is the pen's cell with the byte
// as its code, built in registers.

#include "Grelmark/Core/Screen/CharData.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grelmark {

static_assert(sizeof(CharData) == 16 && offsetof(CharData, code) == 0, "the cell layout the loops assume");

namespace cellfill {

// Four copies of one cell (64 bytes), built once by operations that blank
// many cells or rows so that each fill starts from ready-made vectors.
struct Quad {
    alignas(32) unsigned char bytes[4 * sizeof(CharData)];
};

inline Quad quad(const CharData& value) {
    Quad q;
    for (int i = 0; i < 4; ++i)
        std::memcpy(q.bytes + i * sizeof(CharData), &value, sizeof(CharData));
    return q;
}

// Sixteen-byte stores, one per cell.
inline void fillQuadNarrow(CharData* cells, int n, const Quad& q) {
    auto* out = reinterpret_cast<unsigned char*>(cells);
#if defined(__SSE2__)
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(q.bytes));
    for (int i = 0; i < n; i++, out += sizeof(CharData))
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
#else
    for (int i = 0; i < n; i++, out += sizeof(CharData))
        std::memcpy(out, q.bytes, sizeof(CharData));
#endif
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

// Sets n cells to `value`.  Short runs store from a register; long ones go
// through the quad.
inline void fillCells(CharData* cells, int n, const CharData& value) {
    if (n >= 16) {
        fillCells(cells, n, cellfill::quad(value));
        return;
    }
    auto* out = reinterpret_cast<unsigned char*>(cells);
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&value));
    for (int i = 0; i < n; i++, out += sizeof(CharData))
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
#else
    for (int i = 0; i < n; i++, out += sizeof(CharData))
        std::memcpy(out, &value, sizeof(CharData));
#endif
}

// Writes n bytes as cells of the pen's rendition (width 1) with code = byte.
inline void writeAsciiCells(CharData* cells, const uint8_t* bytes, int n, const CharData& pen) {
#if defined(__SSE2__)
    if (n == 1) {
        // One character after each colour change: the pen's code is 0, so
        // the byte is or-ed into the vector.
        const __m128i cell = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&pen));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_or_si128(cell, _mm_cvtsi32_si128(bytes[0])));
        return;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // The cell's first eight bytes are the code and the foreground: the
        // head, with the code cleared; the last eight are the same for all.
        uint64_t head, tail;
        std::memcpy(&head, &pen, 8);
        std::memcpy(&tail, reinterpret_cast<const unsigned char*>(&pen) + 8, 8);
        head &= ~uint64_t(0xFFFFFFFF);
        auto* out = reinterpret_cast<unsigned char*>(cells);
        auto put = [&](unsigned char* at, uint8_t byte) {
            const uint64_t h = head | byte;
            std::memcpy(at, &h, 8);
            std::memcpy(at + 8, &tail, 8);
        };
        int i = 0;
        for (; i + 4 <= n; i += 4, out += 4 * sizeof(CharData)) {
            put(out, bytes[i]);
            put(out + 16, bytes[i + 1]);
            put(out + 32, bytes[i + 2]);
            put(out + 48, bytes[i + 3]);
        }
        for (; i < n; i++, out += sizeof(CharData))
            put(out, bytes[i]);
    } else {
        CharData cell = pen;
        cell.width = 1;
        for (int i = 0; i < n; i++) {
            cell.code = bytes[i];
            cells[i] = cell;
        }
    }
}

} // namespace grelmark
