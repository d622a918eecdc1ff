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
#include "korvid/Model/Files/MarkdownDocument.h"
#include "korvid/Platform/CodeHighlighter.h"
#include "korvid/UI/FileViewerWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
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

std::string word(std::mt19937& random) {
    static const char* parts[] = {"read", "main", "view", "tree", "file", "test", "util", "core",
                                  "data", "node", "list", "item", "load", "save", "conf", "http"};
    return std::string(parts[random() % 16]) + parts[random() % 16] + std::to_string(random() % 1000);
}

void BM_FirstLevelOf100000Files(benchmark::State& state) {
    auto folder = scratch().root / "huge";
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        std::mt19937 random(1);
        for (int i = 0; i < 100000; ++i) {
            auto name = (folder / (word(random) + "_" + std::to_string(i) + ".txt")).string();
            int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    for (auto _ : state) {
        auto root = std::make_unique<FileNode>(folder, true);
        root->loadChildren();
        auto rows = root->visibleRows();
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 100000) state.SkipWithError("wrong row count");
        // Freeing the tree is not part of showing it.
        state.PauseTiming();
        rows = {};
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLevelOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(10);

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

void BM_Markdown1MiBRendered(benchmark::State& state) {
    auto text = markdownOf(1024 * 1024);
    for (auto _ : state) {
        auto document = MarkdownDocument::render(text);
        QTextBrowser browser;
        browser.resize(900, 700);
        browser.setHtml(QString::fromStdString(document.html()));
        benchmark::DoNotOptimize(browser.document()->blockCount());
    }
}
BENCHMARK(BM_Markdown1MiBRendered)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    qint64 worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FileViewerWidget viewer(path, QFont("monospace", 11), QColor(30, 31, 34), QColor(220, 223, 228));
        viewer.resize(900, 700);
        viewer.show();
        qint64 last = clock.nsecsElapsed();
        QTimer tick;
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            auto now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        tick.start();
        while (!viewer.settled())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
    }
    state.counters["longest_main_thread_ms"] = double(worst) / 1e6;
}
BENCHMARK(BM_ViewerOpens2000LineSource)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
