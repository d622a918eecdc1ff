// The file sidebar and viewer: listing a huge folder, the name search, a
// large Markdown file rendered into the rich-text view, and colouring a
// source file off the main thread while watching how long the main thread
// is ever held.
//
//   files_bench [--benchmark_filter=...]
//
// Limits: first level of 100,000 files <= 50 ms; search of a 20,000-entry
// index <= 20 ms per keystroke; 1 MiB Markdown <= 300 ms; 2,000 source lines
// coloured <= 150 ms, with no main-thread stall over 16 ms.

#include "korvid/Model/Files/FileNode.h"
#include "korvid/Model/Files/FileSearch.h"
#include "korvid/Model/Files/FileTreeSelection.h"
#include "korvid/Model/Files/MarkdownDocument.h"
#include "korvid/Model/Files/TreeRows.h"
#include "korvid/Platform/CodeHighlighter.h"
#include "korvid/UI/FileTreeWidget.h"
#include "korvid/UI/FileViewerWidget.h"
#include "korvid/UI/MarkdownBrowser.h"
#include "korvid/UI/MarkdownTextDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <time.h>
#include <unistd.h>

namespace {

using namespace korvid;
namespace fs = std::filesystem;

struct Scratch {
    fs::path root = fs::temp_directory_path() / ("korvid-files-bench-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(root); }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// CPU time of the calling thread, in nanoseconds: on a shared machine the
// time the main thread itself worked, whatever else was running.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Watches the main thread while `done` is false: the longest gap between
// ticks of a 1 ms timer, in wall time and in the main thread's CPU time.
struct StallWatch {
    qint64 worstWall = 0;
    qint64 worstCpu = 0;

    template <typename Done>
    void run(Done done) {
        QElapsedTimer clock;
        clock.start();
        qint64 lastWall = clock.nsecsElapsed();
        qint64 lastCpu = threadCpuNs();
        QTimer tick;
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            auto wall = clock.nsecsElapsed();
            auto cpu = threadCpuNs();
            worstWall = std::max(worstWall, wall - lastWall);
            worstCpu = std::max(worstCpu, cpu - lastCpu);
            lastWall = wall;
            lastCpu = cpu;
        });
        tick.start();
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        tick.stop();
    }
    void report(benchmark::State& state) const {
        state.counters["longest_main_thread_ms"] = double(worstWall) / 1e6;
        state.counters["longest_main_thread_cpu_ms"] = double(worstCpu) / 1e6;
    }
};

// The application has drawn text before any viewer opens: load the fonts
// and the styles once, outside the measurements.
void warmUp() {
    static bool done = [] {
        auto path = scratch().root / "warm.txt";
        std::ofstream(path) << "warm\n";
        FileViewerWidget viewer(path, QFont("monospace", 11), QColor(30, 31, 34), QColor(220, 223, 228));
        viewer.show();
        while (!viewer.settled())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        (void)viewer.grab();
        return true;
    }();
    (void)done;
}

std::string word(std::mt19937& random) {
    static const char* parts[] = {"read", "main", "view", "tree", "file", "test", "util", "core",
                                  "data", "node", "list", "item", "load", "save", "conf", "http"};
    return std::string(parts[random() % 16]) + parts[random() % 16] + std::to_string(random() % 1000);
}

const fs::path& hugeFolder() {
    static const fs::path folder = [] {
        auto path = scratch().root / "huge";
        fs::create_directories(path);
        std::mt19937 random(1);
        for (int i = 0; i < 100000; ++i) {
            auto name = (path / (word(random) + "_" + std::to_string(i) + ".txt")).string();
            int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        return path;
    }();
    return folder;
}

// The model: the folder read, sorted, and its rows.
void BM_FirstLevelOf100000Files(benchmark::State& state) {
    const auto& folder = hugeFolder();
    for (auto _ : state) {
        auto root = std::make_unique<FileNode>(folder, true);
        root->loadChildren();
        auto rows = TreeRows::of(*root);
        benchmark::DoNotOptimize(rows.size());
        if (rows.size() != 100000) state.SkipWithError("wrong row count");
        // Freeing the tree is not part of showing it.
        state.PauseTiming();
        rows = {};
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLevelOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(10);

// What a person waits for: the sidebar made on the folder, its first rows
// painted.
void BM_SidebarShows100000Files(benchmark::State& state) {
    const auto& folder = hugeFolder();
    FileTreeSelection selection;
    for (auto _ : state) {
        auto sidebar = std::make_unique<FileTreeWidget>(folder, selection);
        sidebar->resize(280, 700);
        auto picture = sidebar->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        if (sidebar->rowCount() != 100000) state.SkipWithError("wrong row count");
        state.PauseTiming();
        sidebar.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SidebarShows100000Files)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchKeystroke20000Entries(benchmark::State& state) {
    std::mt19937 random(2);
    FileIndex index;
    for (int i = 0; i < 20000; ++i)
        index.add(word(random) + "/" + word(random) + "/" + word(random) + (i % 3 ? ".cpp" : ".md"));
    const char* typed[] = {"r", "re", "rea", "read", "readm", "readme"};
    std::size_t n = 0;
    for (auto _ : state) {
        auto results = FileSearch::match(typed[n++ % 6], index);
        auto tree = FileSearch::tree(results);
        benchmark::DoNotOptimize(tree.data());
    }
}
BENCHMARK(BM_SearchKeystroke20000Entries)->Unit(benchmark::kMillisecond);

std::string markdownOf(std::size_t size) {
    std::string text;
    int n = 0;
    while (text.size() < size) {
        ++n;
        text += "## Section " + std::to_string(n) +
                "\n\nSome *emphasis*, `code`, a [link](https://example.com/" + std::to_string(n) +
                ") and ~~old~~ text that goes on for a while to fill the line.\n\n";
        text += "| name | value | note |\n|---|---:|---|\n| alpha | 1 | first |\n| beta | 2 | second |\n\n";
        text += "- [x] done item\n- [ ] open item\n  - nested item\n\n";
        text += "```cpp\nint main(int argc, char** argv) {\n    return argc > 1 ? 0 : 1;\n}\n```\n\n";
    }
    return text;
}

// Opening a 1 MiB Markdown file in the viewer: the time until its first
// part is on screen, until the whole page is (both counters, wall clock),
// and the longest the main thread was held meanwhile.  Colouring the code
// blocks afterwards is not included.
void BM_ViewerOpens1MiBMarkdown(benchmark::State& state) {
    auto path = scratch().root / "big.md";
    {
        std::ofstream out(path);
        out << markdownOf(1024 * 1024);
    }
    warmUp();
    double firstShown = 0;
    double wholeShown = 0;
    StallWatch watch;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FileViewerWidget viewer(path, QFont("monospace", 11), QColor(30, 31, 34), QColor(220, 223, 228));
        viewer.resize(900, 700);
        viewer.show();
        qint64 first = 0;
        QObject::connect(&viewer, &FileViewerWidget::contentShown, [&] {
            if (!first) first = clock.nsecsElapsed();
        });
        watch.run([&] { return viewer.textShown(); });
        firstShown += double(first) / 1e6;
        wholeShown += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["first_part_shown_ms"] = firstShown / double(state.iterations());
    state.counters["whole_page_shown_ms"] = wholeShown / double(state.iterations());
    watch.report(state);
}
BENCHMARK(BM_ViewerOpens1MiBMarkdown)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The stages of the same, in CPU time of the thread that runs them (wall
// times on a shared machine say more about the other users).  On the
// worker: the first part's page and the whole page built; on the main
// thread: a built page put on screen and painted.
MarkdownTextDocument::Style benchStyle() {
    MarkdownTextDocument::Style style;
    style.body = QFont("sans-serif", 14);
    style.styleSheet = "pre.code { background-color: #282c34; font-family: 'monospace'; }";
    return style;
}

void BM_Markdown1MiBFirstPartBuilt(benchmark::State& state) {
    auto markdown = MarkdownDocument::render(markdownOf(1024 * 1024));
    auto head = markdown.headHtml();
    if (!head) state.SkipWithError("no first part");
    for (auto _ : state) {
        auto page = MarkdownTextDocument::build(*head, scratch().root, benchStyle(), nullptr);
        benchmark::DoNotOptimize(page->blockCount());
    }
}
BENCHMARK(BM_Markdown1MiBFirstPartBuilt)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Markdown1MiBWholePageBuilt(benchmark::State& state) {
    auto html = MarkdownDocument::render(markdownOf(1024 * 1024)).html();
    for (auto _ : state) {
        auto page = MarkdownTextDocument::build(html, scratch().root, benchStyle(), nullptr);
        benchmark::DoNotOptimize(page->blockCount());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Markdown1MiBWholePageBuilt)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Markdown1MiBPageShown(benchmark::State& state) {
    auto html = MarkdownDocument::render(markdownOf(1024 * 1024)).html();
    MarkdownBrowser browser(scratch().root / "big.md");
    browser.resize(900, 700);
    browser.show();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = MarkdownTextDocument::build(html, scratch().root, benchStyle(), nullptr);
        state.ResumeTiming();
        browser.showDocument(std::move(page));
        auto picture = browser.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_Markdown1MiBPageShown)->Unit(benchmark::kMillisecond)->Iterations(3);

// The conversion alone (what runs on the worker thread).
void BM_Markdown1MiBToHtml(benchmark::State& state) {
    auto text = markdownOf(1024 * 1024);
    for (auto _ : state) {
        auto html = MarkdownDocument::render(text).html();
        benchmark::DoNotOptimize(html.data());
    }
}
BENCHMARK(BM_Markdown1MiBToHtml)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string sourceOf(int lines) {
    std::string text;
    for (int i = 0; i < lines; i += 10) {
        text += "// Function number " + std::to_string(i) + ": adds \"things\" up.\n";
        text += "static int function" + std::to_string(i) + "(const std::vector<int>& values, int limit) {\n";
        text += "    int total = 0x" + std::to_string(i) + ";\n";
        text += "    for (auto value : values) {\n";
        text += "        if (value > limit) continue; /* skip */\n";
        text += "        total += value * 3 + 'a';\n";
        text += "    }\n";
        text += "    std::string name = \"result\";\n";
        text += "    return total;\n";
        text += "}\n";
    }
    return text;
}

void BM_Colour2000LinesOffTheMainThread(benchmark::State& state) {
    auto& highlighter = CodeHighlighter::shared();
    if (!highlighter.available()) {
        state.SkipWithError("highlighter scripts not installed");
        return;
    }
    auto text = sourceOf(2000);
    highlighter.highlightNow("int x;", "cpp"); // the engine starts once
    for (auto _ : state) {
        auto result = highlighter.highlightNow(text, "cpp");
        if (!result) state.SkipWithError("no colours");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Colour2000LinesOffTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(10);

// The viewer opening a 2,000-line source file, through reading, showing and
// colouring; a 1 ms timer on the main thread measures the longest gap
// between its ticks, the longest the main thread was held.
void BM_ViewerOpens2000LineSource(benchmark::State& state) {
    auto path = scratch().root / "source.cpp";
    {
        std::ofstream out(path);
        out << sourceOf(2000);
    }
    warmUp();
    StallWatch watch;
    for (auto _ : state) {
        FileViewerWidget viewer(path, QFont("monospace", 11), QColor(30, 31, 34), QColor(220, 223, 228));
        viewer.resize(900, 700);
        viewer.show();
        watch.run([&] { return viewer.settled(); });
    }
    watch.report(state);
}
BENCHMARK(BM_ViewerOpens2000LineSource)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
