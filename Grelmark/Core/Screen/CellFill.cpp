#include "Grelmark/Core/Screen/CellFill.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GRELMARK_HAVE_AVX_FILL 1
#endif

namespace grelmark::cellfill {

#if GRELMARK_HAVE_AVX_FILL
namespace {

__attribute__((target("avx"), always_inline)) inline void put4(unsigned char* at, __m256i a, __m256i b,
                                                               __m256i c) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 64), c);
}

// Sixteen cells are 384 bytes: twelve 32-byte stores per iteration, then
// eight and four cells with six and three, then single cells.
__attribute__((target("avx"), always_inline)) inline void
fillBody(unsigned char* out, int n, __m256i a, __m256i b, __m256i c, const unsigned char* cell) {
    for (unsigned k = unsigned(n) / 16; k != 0; --k, out += 16 * sizeof(CharData)) {
        put4(out, a, b, c);
        put4(out + 96, a, b, c);
        put4(out + 192, a, b, c);
        put4(out + 288, a, b, c);
    }
    if (n & 8) {
        put4(out, a, b, c);
        put4(out + 96, a, b, c);
        out += 8 * sizeof(CharData);
    }
    if (n & 4) {
        put4(out, a, b, c);
        out += 4 * sizeof(CharData);
    }
    for (int k = n & 3; k > 0; --k, out += sizeof(CharData))
        std::memcpy(out, cell, sizeof(CharData));
}

__attribute__((target("avx"))) void fillAvx(CharData* cells, int n, const Quad& q) {
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes + 32));
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes + 64));
    fillBody(reinterpret_cast<unsigned char*>(cells), n, a, b, c, q.bytes);
    _mm256_zeroupper();
}

__attribute__((target("avx"))) void fillSpansAvx(const Span* spans, int count, const Quad& q) {
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes + 32));
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes + 64));
    for (const Span* span = spans; span != spans + count; ++span)
        fillBody(reinterpret_cast<unsigned char*>(span->cells), span->n, a, b, c, q.bytes);
    _mm256_zeroupper();
}

bool detectAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

const bool cpuHasAvx = detectAvx();

} // namespace
#endif

void fillQuadWide(CharData* cells, int n, const Quad& q) {
#if GRELMARK_HAVE_AVX_FILL
    if (cpuHasAvx) {
        fillAvx(cells, n, q);
        return;
    }
#endif
    fillQuadNarrow(cells, n, q);
}

void fillSpans(const Span* spans, int count, const Quad& q) {
#if GRELMARK_HAVE_AVX_FILL
    if (cpuHasAvx) {
        fillSpansAvx(spans, count, q);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        fillQuadNarrow(spans[i].cells, spans[i].n, q);
}

} // namespace grelmark::cellfill
