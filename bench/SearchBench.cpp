// Scrollback search and link detection: a literal and a case-insensitive
// regular-expression search through 100,000 rows of 200 columns, a pattern
// that backtracks without end (it must stop at its time limit), and the link
// under the pointer in a 20-row wrapped group.

#include "Grelmark/Core/Search/SearchService.h"
#include "Grelmark/Core/Selection/LinkDetector.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace grelmark;

namespace {

constexpr int scrollbackRows = 100000;
constexpr int wideCols = 200;

TerminalOptions options(int cols, int rows, int scrollback) {
    TerminalOptions o;
    o.cols = cols;
    o.rows = rows;
    o.scrollback = scrollback;
    return o;
}

// A log line of 190 characters that differs from row to row.
std::string logLine(int i) {
    std::string line = "2026-12-13T04:12:" + std::to_string(10 + i % 50) + "." +
                       std::to_string(100 + i % 900) + "Z INFO  worker-" + std::to_string(i % 32) +
                       " processed request id=" + std::to_string(i) + " path=/api/v1/items/" +
                       std::to_string(i * 7 % 10007) + " status=200 bytes=" + std::to_string(i * 13 % 65536) +
                       " elapsed=" + std::to_string(i % 97) + "ms";
    while (line.size() < 190)
        line += " lorem ipsum dolor sit amet";
    line.resize(190);
    return line;
}

// 100,000 rows of scrollback and a screen of log lines, then `last`.
std::unique_ptr<Terminal> logTerminal(const std::string& last) {
    auto t = std::make_unique<Terminal>(nullptr, options(wideCols, 50, scrollbackRows));
    std::string chunk;
    for (int i = 0; i < scrollbackRows + 49; ++i) {
        chunk += logLine(i);
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            t->feed(chunk);
            chunk.clear();
        }
    }
    chunk += last;
    t->feed(chunk);
    return t;
}

// The needle on the last row only.
Terminal& fullScrollback() {
    static std::unique_ptr<Terminal> terminal = logTerminal("FATAL: disk 3 full on /var");
    return *terminal;
}

void searchFromTop(benchmark::State& state, const char* term, SearchOptions searchOptions) {
    Terminal& terminal = fullScrollback();
    SearchEngine engine(terminal);
    for (auto _ : state) {
        // As after new output: no line text kept from an earlier search.
        engine.invalidate();
        auto found = engine.find(term, 0, 0, searchOptions);
        if (!found) state.SkipWithError("not found");
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = terminal.activeBuffer().lines().count();
}

void BM_LiteralSearch(benchmark::State& state) {
    searchFromTop(state, "fatal: disk 3", {});
}
BENCHMARK(BM_LiteralSearch)->Unit(benchmark::kMillisecond);

void BM_LiteralSearchCaseSensitive(benchmark::State& state) {
    searchFromTop(state, "FATAL: disk 3", {true, false, false});
}
BENCHMARK(BM_LiteralSearchCaseSensitive)->Unit(benchmark::kMillisecond);

void BM_RegexSearchCaseInsensitive(benchmark::State& state) {
    searchFromTop(state, "fatal: disk [0-9]+ full", {false, true, false});
}
BENCHMARK(BM_RegexSearchCaseInsensitive)->Unit(benchmark::kMillisecond);

// Reading every cell once: the least a search that keeps no text can cost.
void BM_ReadEveryCell(benchmark::State& state) {
    Terminal& terminal = fullScrollback();
    CircularBufferLineList& lines = terminal.activeBuffer().lines();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int row = 0; row < lines.count(); ++row) {
            const BufferLine& line = lines[row];
            const CharData* cells = line.data();
            for (int col = 0; col < line.count(); ++col)
                sum += uint32_t(cells[col].code) + uint32_t(cells[col].width);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadEveryCell)->Unit(benchmark::kMillisecond);

// Stepping on with the same term reuses the line texts of the first step.
void BM_LiteralSearchSecondStep(benchmark::State& state) {
    Terminal& terminal = fullScrollback();
    SearchService search(terminal);
    search.findNext("fatal: disk 3");
    for (auto _ : state) {
        search.lastSelection.reset();
        benchmark::DoNotOptimize(search.findNext("fatal: disk 3"));
    }
}
BENCHMARK(BM_LiteralSearchSecondStep)->Unit(benchmark::kMillisecond);

// New output between searches: only the new rows are read again.
void BM_LiteralSearchAfterOutput(benchmark::State& state) {
    static std::unique_ptr<Terminal> terminal = logTerminal("");
    SearchService search(*terminal);
    search.findNext("fatal: disk 3");
    int i = 0;
    for (auto _ : state) {
        terminal->feed(logLine(i++) + "\r\nFATAL: disk 3 full");
        search.invalidate();
        benchmark::DoNotOptimize(search.findNext("fatal: disk 3"));
    }
}
BENCHMARK(BM_LiteralSearchAfterOutput)->Unit(benchmark::kMillisecond);

// Every row fails at its end after the pattern tried every split of the a's.
void BM_CatastrophicRegexStops(benchmark::State& state) {
    static std::unique_ptr<Terminal> terminal = [] {
        auto t = std::make_unique<Terminal>(nullptr, options(wideCols, 50, 1000));
        for (int i = 0; i < 1000; ++i)
            t->feed(std::string(60, 'a') + "!\r\n");
        return t;
    }();
    for (auto _ : state) {
        SearchEngine engine(*terminal);
        auto found = engine.find("(a+)+$", 0, 0, {false, true, false});
        if (found || engine.status() != SearchStatus::timedOut) state.SkipWithError("did not stop");
    }
}
BENCHMARK(BM_CatastrophicRegexStops)->Unit(benchmark::kMillisecond);

// A 20-row soft-wrapped group of 200 columns with a URL in its middle.
Terminal& wrappedGroup() {
    static std::unique_ptr<Terminal> terminal = [] {
        auto t = std::make_unique<Terminal>(nullptr, options(wideCols, 40, 100));
        std::string text;
        while (text.size() < size_t(wideCols) * 10)
            text += "some words and a path/like/text.c here ";
        text.resize(size_t(wideCols) * 10 - 10);
        text += " see https://example.org/a/long/path/index.html?q=1&r=2 now ";
        while (text.size() < size_t(wideCols) * 20 - 5)
            text += "more words, numbers 12345 and ~/dir/file.txt ";
        text.resize(size_t(wideCols) * 20 - 5);
        t->feed(text);
        return t;
    }();
    return *terminal;
}

void BM_LinkUnderPointer(benchmark::State& state) {
    Terminal& terminal = wrappedGroup();
    LinkDetector links(terminal);
    const int top = terminal.getTopVisibleRow();
    const Position pointer{20, top + 10};
    const bool changeEachTime = state.range(0) != 0;
    for (auto _ : state) {
        // A changed row makes the group's text and matches be found again.
        if (changeEachTime) terminal.activeBuffer().lines()[top + 10].touch();
        auto link = links.linkAt(pointer);
        if (!link) state.SkipWithError("no link");
        benchmark::DoNotOptimize(link);
    }
}
BENCHMARK(BM_LinkUnderPointer)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
