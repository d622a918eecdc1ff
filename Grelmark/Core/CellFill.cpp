/*
 * Fills a run of CharData cells with copies of one value using 32-byte AVX stores, when built for
 * x86-64 with a GCC-compatible compiler and the running CPU reports AVX. fillCellsWide returns how
 * many leading cells it filled, a multiple of four, and leaves the remaining cells to its caller.
 * Without AVX it fills nothing and returns 0.
 */
#include "Grelmark/Core/CellFill.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GRELMARK_HAVE_AVX_FILL 1
#endif

namespace grelmark::cellfill {

#if GRELMARK_HAVE_AVX_FILL
namespace {

// Four cells are 96 bytes: three 32-byte stores per iteration.
__attribute__((target("avx"))) int fillAvx(CharData* cells, int n, const CharData& value) {
    // Four copies placed back to back let three unaligned 32-byte loads hold the whole repeating
    // 96-byte pattern.
    unsigned char quad[4 * sizeof(CharData)];
    for (int k = 0; k < 4; ++k)
        std::memcpy(quad + k * sizeof(CharData), &value, sizeof(CharData));
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quad));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quad + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quad + 64));
    auto* out = reinterpret_cast<unsigned char*>(cells);
    int i = 0;
    for (; i + 4 <= n; i += 4, out += 4 * sizeof(CharData)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), c);
    }
    _mm256_zeroupper();
    return i;
}

bool detectAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

// Evaluated once during static initialization, so each call only tests a bool.
const bool cpuHasAvx = detectAvx();

} // namespace
#endif

int fillCellsWide(CharData* cells, int n, const CharData& value) {
#if GRELMARK_HAVE_AVX_FILL
    if (cpuHasAvx) return fillAvx(cells, n, value);
#else
    (void)cells;
    (void)n;
    (void)value;
#endif
    return 0;
}

} // namespace grelmark::cellfill
