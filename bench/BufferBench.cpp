// Printing plain text into a screen buffer, with scrolling, and reflowing a
// full scrollback: the costs the print path and window resizing pay.

#include "Grelmark/Core/Screen/Buffer.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace grelmark;

namespace {

// Wires the scroll callback the way the terminal does for a full-screen region.
void wireScroll(Buffer& buffer) {
    buffer.scroll = [&buffer](bool isWrapped) {
        if (buffer.lines().isFull()) {
            buffer.lines().recycle(CharData{}).isWrapped = isWrapped;
            buffer.linesTop++;
        } else {
            buffer.lines().push(buffer.getBlankLine(Attribute{}, isWrapped));
            buffer.setYBase(buffer.yBase() + 1);
        }
        buffer.setYDisp(buffer.yBase());
    };
}

void lineFeed(Buffer& buffer) {
    if (buffer.y() == buffer.scrollBottom()) {
        buffer.scroll(false);
    } else {
        buffer.setY(buffer.y() + 1);
    }
    buffer.setX(0);
}

std::string textLine(size_t length) {
    std::string line;
    for (size_t i = 0; i < length; i++)
        line += char('!' + i % 90);
    return line;
}

// Lines of the given length, each followed by a line feed.
void BM_PrintAsciiLines(benchmark::State& state) {
    Buffer buffer(80, 24, 8, 10000);
    wireScroll(buffer);
    buffer.fillViewportRows();
    const std::string line = textLine(size_t(state.range(0)));
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    CharData attribute;
    attribute.fg = AttrColor::ansi256(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer.insertAsciiRun(bytes, attribute));
        lineFeed(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size() + 1));
}
BENCHMARK(BM_PrintAsciiLines)->Arg(8)->Arg(79)->Arg(400);

void BM_ReflowFullScrollback(benchmark::State& state) {
    Buffer buffer(120, 40, 8, 10000);
    wireScroll(buffer);
    buffer.fillViewportRows();
    const std::string text = textLine(200);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (int i = 0; i < 10040; i++) {
        buffer.insertAsciiRun(bytes, CharData{});
        lineFeed(buffer);
    }
    bool narrow = true;
    for (auto _ : state) {
        buffer.resize(narrow ? 80 : 120, 40);
        narrow = !narrow;
    }
}
BENCHMARK(BM_ReflowFullScrollback)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
