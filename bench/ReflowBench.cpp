// Reflowing a full scrollback (10,000 lines of 200 columns) to 80 columns and
// back: the time each way, and the memory in use at the peak of the reflow
// against the buffer's own (the larger of before and after), and the bytes
// each cell of the full 200-column ring costs.  Allocations are
// counted by replacing the global allocator for this program.

#include "Grelmark/Core/Screen/Buffer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void* track(void* p) {
    if (!p) throw std::bad_alloc();
    const size_t now = liveBytes += malloc_usable_size(p);
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
    return p;
}

// Out of line: the compiler would otherwise see free() meet memory from
// operator new at every inlined delete and warn.
[[gnu::noinline]] void untrack(void* p) {
    if (p) liveBytes -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(size_t size) {
    return track(std::malloc(size ? size : 1));
}
void* operator new[](size_t size) {
    return track(std::malloc(size ? size : 1));
}
void operator delete(void* p) noexcept {
    untrack(p);
}
void operator delete[](void* p) noexcept {
    untrack(p);
}
void operator delete(void* p, size_t) noexcept {
    untrack(p);
}
void operator delete[](void* p, size_t) noexcept {
    untrack(p);
}

using namespace grelmark;

namespace {

constexpr int wideCols = 200;
constexpr int narrowCols = 80;
constexpr int screenRows = 50;
constexpr int scrollbackLines = 10000;

// A normal screen whose ring is full of unwrapped 200-column lines.
std::unique_ptr<Buffer> fullBuffer() {
    auto buffer = std::make_unique<Buffer>(wideCols, screenRows, 8, scrollbackLines);
    Buffer& b = *buffer;
    b.scroll = [&b](bool isWrapped) {
        if (b.lines().isFull()) {
            b.lines().recycle(CharData{}).isWrapped = isWrapped;
            b.linesTop++;
        } else {
            b.lines().push(b.getBlankLine(Attribute{}, isWrapped));
            b.setYBase(b.yBase() + 1);
        }
        b.setYDisp(b.yBase());
    };
    b.fillViewportRows();
    std::string line;
    for (int i = 0; i < wideCols; i++)
        line += char('!' + i % 90);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    for (int i = 0; i < scrollbackLines + screenRows; i++) {
        b.insertAsciiRun(bytes, CharData{});
        if (b.y() == b.scrollBottom()) {
            b.scroll(false);
        } else {
            b.setY(b.y() + 1);
        }
        b.setX(0);
    }
    return buffer;
}

void reflowOnce(benchmark::State& state, int fromCols, int toCols) {
    double worstRatio = 0;
    double ownMb = 0;
    double bytesPerCell = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t baseline = liveBytes;
        auto buffer = fullBuffer();
        if (fromCols != wideCols) buffer->resize(fromCols, screenRows);
        const size_t before = liveBytes - baseline;
        // The full ring before the reflow: what each stored cell costs, rows included.
        bytesPerCell = double(before) / (double(scrollbackLines + screenRows) * fromCols);
        peakBytes = liveBytes.load();
        state.ResumeTiming();

        buffer->resize(toCols, screenRows);

        state.PauseTiming();
        const size_t after = liveBytes - baseline;
        const size_t peak = peakBytes - baseline;
        const size_t own = std::max(before, after);
        ownMb = double(own) / 1e6;
        worstRatio = std::max(worstRatio, double(peak) / double(own));
        benchmark::DoNotOptimize(buffer->lines().count());
        buffer.reset();
        state.ResumeTiming();
    }
    state.counters["buffer_MB"] = ownMb;
    state.counters["peak_ratio"] = worstRatio;
    if (fromCols == wideCols) state.counters["bytes_per_cell"] = bytesPerCell;
}

void BM_ReflowNarrower(benchmark::State& state) {
    reflowOnce(state, wideCols, narrowCols);
}
BENCHMARK(BM_ReflowNarrower)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReflowWider(benchmark::State& state) {
    reflowOnce(state, narrowCols, wideCols);
}
BENCHMARK(BM_ReflowWider)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
BENCHMARK_MAIN();
