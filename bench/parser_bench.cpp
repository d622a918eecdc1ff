// Throughput of the escape-sequence parser alone: a listener that does
// nothing, fed from memory in 64 KiB reads as the process host delivers them.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

using namespace grelmark;

namespace {

// Measures how fast EscapeSequenceParser gets through three generated 4 MiB workloads: source-like
// ASCII lines, short runs each preceded by a 24-bit colour sequence, and mixed multi-byte UTF-8.
// NullListener discards every callback except print, whose byte total is handed to DoNotOptimize
// after each iteration. Each workload string is built once, then parseWorkload feeds it to a
// single parser in 64 KiB slices every iteration and reports bytes processed. The parser outlives
// the iterations, so any state left at the end of one pass carries into the next.
class NullListener : public ParserListener {
public:
    size_t printed = 0; // read by the benchmark so that nothing is optimised away

    void print(ByteSpan run) override { printed += run.size(); }
    void printStateReset() override {}
    void execute(uint8_t) override {}
    void escDispatch(ByteSpan, uint8_t) override {}
    void csiDispatch(const CsiParams&, ByteSpan, uint8_t) override {}
    void oscDispatch(int64_t, ByteSpan) override {}
    void apcDispatch(uint8_t, ByteSpan) override {}
    std::unique_ptr<DcsHandler> dcsHandlerFor(ByteSpan, const CsiParams&, uint8_t) override {
        return nullptr;
    }
    void parseError(ParsingState&) override {}
};

// 4 << 20 = 4,194,304 bytes; the generators stop only after a whole line passes this, so each
// workload is slightly larger.
constexpr size_t workloadSize = 4 << 20;
// 64 << 10 = 65,536 bytes per parse call.
constexpr size_t readSize = 64 << 10;

// Source-code-like lines of 0 to 100 columns, CR LF line ends.
std::string asciiText() {
    static const char* const words[] = {
        "if", "else",   "return", "const", "auto", "value", "count",
        "=",  "+",      "(",      ")",     "{",    "}",     "0",
        "42", "buffer", "->",     ";",     "//",   "line",  "std::vector<int>"};
    std::mt19937 random(1);
    std::string out;
    while (out.size() < workloadSize) {
        // Target width 0 to 100; words are added until it is reached, so a line may overshoot by
        // one word and its space.
        const size_t width = random() % 101;
        // One line in three starts with a 4-space indent; with width 0 such a line is just the
        // indent.
        std::string line(random() % 3 == 0 ? 4 : 0, ' ');
        while (line.size() < width) {
            line += words[random() % std::size(words)];
            line += ' ';
        }
        out += line + "\r\n";
    }
    return out;
}

// Runs of 1 to 8 characters, each with its own 24-bit foreground colour.
std::string csiHeavyText() {
    std::mt19937 random(2);
    std::string out;
    while (out.size() < workloadSize) {
        for (int run = 0; run < 12; ++run) {
            // Each run is ESC [ 38;2;R;G;B m with R, G and B in 0 to 255, then 1 to 8 lowercase
            // letters.
            out += "\x1b[38;2;" + std::to_string(random() % 256) + ';' + std::to_string(random() % 256) +
                   ';' + std::to_string(random() % 256) + 'm';
            for (size_t n = 1 + random() % 8; n > 0; --n)
                out += char('a' + random() % 26);
        }
        // Twelve runs per line, then a reset and CR LF.
        out += "\x1b[0m\r\n";
    }
    return out;
}

// Hangul, Han, accented Latin and emoji with spaces, CR LF line ends.
std::string utf8Text() {
    static const char* const pieces[] = {"한국어 ",
                                         "터미널",
                                         "글자 ",
                                         "漢字",
                                         "中文 ",
                                         "café ",
                                         "naïve ",
                                         "\xf0\x9f\x98\x80",
                                         "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd ",
                                         "ok "};
    std::mt19937 random(3);
    std::string out;
    while (out.size() < workloadSize) {
        // 0 to 19 pieces per line, so empty lines occur.
        for (size_t n = random() % 20; n > 0; --n)
            out += pieces[random() % std::size(pieces)];
        out += "\r\n";
    }
    return out;
}

void parseWorkload(benchmark::State& state, const std::string& workload) {
    NullListener listener;
    EscapeSequenceParser parser(listener);
    const auto* bytes = reinterpret_cast<const uint8_t*>(workload.data());
    for (auto _ : state) {
        // The last slice is shorter: a workload of 4,194,310 bytes gives 64 full slices and one of
        // 6 bytes.
        for (size_t at = 0; at < workload.size(); at += readSize) {
            parser.parse(bytes + at, std::min(readSize, workload.size() - at));
        }
        benchmark::DoNotOptimize(listener.printed);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload.size()));
}

void BM_ParseAsciiText(benchmark::State& state) {
    // Static, so the workload is generated once even if the benchmark runs several times.
    static const std::string workload = asciiText();
    parseWorkload(state, workload);
}

void BM_ParseCsiHeavyText(benchmark::State& state) {
    static const std::string workload = csiHeavyText();
    parseWorkload(state, workload);
}

void BM_ParseUtf8Text(benchmark::State& state) {
    static const std::string workload = utf8Text();
    parseWorkload(state, workload);
}

} // namespace

BENCHMARK(BM_ParseAsciiText);
BENCHMARK(BM_ParseCsiHeavyText);
BENCHMARK(BM_ParseUtf8Text);

BENCHMARK_MAIN();
