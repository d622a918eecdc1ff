// Whole-terminal feeds of sequence-heavy output: a rendition per cell (the
// parameter reader and the rendition loop) and cursor motion with short words
// and erases (the CSI fast path, short print runs and row fills).

#include "Grelmark/Core/Terminal/Terminal.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

using namespace grelmark;

namespace {

class QuietDelegate : public TerminalDelegate {
public:
    void send(Terminal&, ByteSpan) override {}
};

TerminalOptions options() {
    TerminalOptions o;
    o.cols = 80;
    o.rows = 24;
    o.scrollback = 10000;
    return o;
}

// One screen repainted cell by cell, each cell with its own 256-colour pair.
std::string colouredFrame(std::mt19937& random) {
    std::string out = "\x1b[H";
    for (int cell = 0; cell < 80 * 24; ++cell) {
        const auto fg = std::to_string(random() % 256);
        const auto bg = std::to_string(random() % 256);
        out += random() % 2 ? "\x1b[38;5;" + fg + ";48;5;" + bg + ";1m"
                            : "\x1b[0;38;5;" + fg + ";48;5;" + bg + "m";
        out += char('!' + random() % 90);
    }
    return out + "\x1b[0m";
}

// Absolute and relative moves, each followed by a word; some erases.
std::string cursorMoves(std::mt19937& random) {
    static const char* const words[] = {"the", "quick", "brown", "fox", "terminal", "glyph", "render"};
    std::string out;
    for (int i = 0; i < 2000; ++i) {
        switch (random() % 6) {
        case 0:
        case 1:
            out +=
                "\x1b[" + std::to_string(1 + random() % 24) + ";" + std::to_string(1 + random() % 80) + "H";
            break;
        case 2: out += "\x1b[" + std::to_string(1 + random() % 20) + "C"; break;
        case 3: out += "\x1b[K"; break;
        case 4: out += "\x1b[" + std::to_string(1 + random() % 9) + "X"; break;
        default: out += random() % 8 ? "\r" : "\x1b[J"; break;
        }
        out += words[random() % 7];
    }
    return out;
}

void feedRepeatedly(benchmark::State& state, const std::string& input) {
    QuietDelegate delegate;
    Terminal terminal(&delegate, options());
    for (auto _ : state)
        terminal.feed(input);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_FeedColouredCells(benchmark::State& state) {
    std::mt19937 random(7);
    feedRepeatedly(state, colouredFrame(random));
}
BENCHMARK(BM_FeedColouredCells);

void BM_FeedCursorMotion(benchmark::State& state) {
    std::mt19937 random(11);
    feedRepeatedly(state, cursorMoves(random));
}
BENCHMARK(BM_FeedCursorMotion);

} // namespace

BENCHMARK_MAIN();
