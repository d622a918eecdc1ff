/*
 * Fills runs of 16-byte cells with one cell value. It uses 32-byte AVX stores when built for
 * x86-64 with GCC-style builtins and the running CPU reports AVX, and the narrow per-cell path
 * otherwise. The CPU check runs once during static initialisation, and its result picks the path
 * on every call.
 */
#include "Grelmark/Core/Screen/CellFill.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GRELMARK_HAVE_AVX_FILL 1
#endif

namespace grelmark::cellfill {

#if GRELMARK_HAVE_AVX_FILL
namespace {

// Two cells per 32-byte store, eight stores per iteration, then single
// stores, then a last single cell.
__attribute__((target("avx"), always_inline)) inline void fillBody(unsigned char* out, int n, __m256i pair) {
    auto* at = reinterpret_cast<__m256i*>(out);
    // Each pass writes 16 cells. For n = 37, two passes cover 32 cells, the next loop does (37 &
    // 15) / 2 = 2 stores for 4 more, and the odd bit adds the 37th with one 16-byte store.
    for (unsigned k = unsigned(n) / 16; k != 0; --k, at += 8) {
        _mm256_storeu_si256(at, pair);
        _mm256_storeu_si256(at + 1, pair);
        _mm256_storeu_si256(at + 2, pair);
        _mm256_storeu_si256(at + 3, pair);
        _mm256_storeu_si256(at + 4, pair);
        _mm256_storeu_si256(at + 5, pair);
        _mm256_storeu_si256(at + 6, pair);
        _mm256_storeu_si256(at + 7, pair);
    }
    for (unsigned k = (unsigned(n) & 15) / 2; k != 0; --k, ++at)
        _mm256_storeu_si256(at, pair);
    if (n & 1) _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(pair));
}

__attribute__((target("avx"))) void fillAvx(CharData* cells, int n, const Quad& q) {
    // The aligned load is valid because Quad is alignas(32); its first 32 bytes hold two copies of
    // the cell.
    const __m256i pair = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes));
    fillBody(reinterpret_cast<unsigned char*>(cells), n, pair);
    // Clearing the upper halves avoids the transition penalty when SSE code runs next.
    _mm256_zeroupper();
}

__attribute__((target("avx"))) void fillSpansAvx(const Span* spans, int count, const Quad& q) {
    const __m256i pair = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.bytes));
    for (const Span* span = spans; span != spans + count; ++span)
        fillBody(reinterpret_cast<unsigned char*>(span->cells), span->n, pair);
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
