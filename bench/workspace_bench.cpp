// The workspace window in one process, with real shells in real panes:
//   TabSwitch        the next-tab command -> every pane of the new tab
//                    painted (its paint event handled and the window's
//                    frame flushed); goal 16 ms
//   AgentEventToMark an agent event file renamed into the events folder ->
//                    the tab's attention dot and the project's outline
//                    painted, for a pane in a background tab; goal 200 ms
//
//   workspace_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// Needs an X server (bench/workspace_figures.sh starts Xvfb); with
// KORVID_RENDERER=cpu the panes draw with QPainter, otherwise with OpenGL.
// Everything runs in a private home under the temporary folder; the desktop
// notification service is not reached (the companion's bus is left
// unconnected).  Times are wall times of the main thread's work, so they
// include whatever else the machine runs: read them with the load average
// the program prints at the end.

#include "Grelmark/View/GlSurface.h"
#include "korvid/App/WorkspaceController.h"
#include "korvid/Model/Support/Uuid.h"
#include "korvid/Model/Workspace/ShellEnvironment.h"
#include "korvid/Platform/ProcessScanner.h"
#include "korvid/UI/MainWindow.h"
#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/TabBarWidget.h"
#include "korvid/UI/TabGroupView.h"
#include "korvid/UI/TerminalPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace korvid;
namespace fs = std::filesystem;

constexpr int tabCount = 4; // each split in two panes

// The private home: created before Qt starts, removed at exit.
struct Scratch {
    fs::path root = fs::temp_directory_path() / ("korvid-workspace-bench-" + Uuid::random().toString());
    Scratch() {
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// Counts the paint events each watched widget has handled.
class PaintCounter : public QObject {
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    int count(const QObject* widget) const {
        auto it = counts_.find(widget);
        return it == counts_.end() ? 0 : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++counts_[watched];
        return false;
    }

private:
    std::unordered_map<const QObject*, int> counts_;
};

template <typename Ready>
bool spinUntil(Ready ready, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void type(TerminalPane& pane, const std::string& line) {
    for (char c : line + "\r") {
        QKeyEvent key(QEvent::KeyPress, c == '\r' ? int(Qt::Key_Return) : int(QChar(c).toUpper().unicode()),
                      Qt::NoModifier, QString(QChar(c)));
        QCoreApplication::sendEvent(&pane.view(), &key);
    }
}

// One workspace for every benchmark: a project with `tabCount` tabs of two
// panes, each pane's screen filled by a listing; the first pane of the
// first tab runs the stand-in agent (`sleep`).
class BenchWorkspace {
public:
    // Made on first use, ended by main() while the application still exists.
    static std::unique_ptr<BenchWorkspace>& instance() {
        static std::unique_ptr<BenchWorkspace> made;
        return made;
    }
    static BenchWorkspace& get() {
        if (!instance()) instance().reset(new BenchWorkspace);
        return *instance();
    }

    WorkspaceController& controller() { return *controller_; }
    PaintCounter& paints() { return paints_; }
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<TabItem>> tabs;
    std::shared_ptr<PaneLeaf> agentPane;
    std::int32_t agentPid = 0;
    fs::path events;
    bool ready = false;

private:
    BenchWorkspace() {
        const auto& root = scratch().root;
        std::ofstream(root / "defaults.json") << "{\"korvid-dev.notify.enabled\": true, "
                                                 "\"korvid.notify.enabled\": true}";
        WorkspaceController::Options options;
        options.home = root.string();
        options.shell = grelmark::LoginShell{"/bin/sh", "-sh", options.home};
        options.environment = ShellEnvironment::build(
            {"HOME=" + options.home, "PATH=/usr/bin:/bin", "PS1=$ "}, [](std::string_view) { return false; });
        const char* renderer = std::getenv("KORVID_RENDERER");
        options.renderer = renderer && std::string_view(renderer) == "cpu"
                               ? grelmark::RendererChoice::cpu
                               : grelmark::RendererChoice::automatic;
        options.defaultsFile = root / "defaults.json";
        options.companion.channel = Brand::Channel::dev;
        options.companion.home = root;
        options.companion.stateDir = root / ".korvid-dev";
        options.companion.defaultsPrefix = "korvid-dev.";
        options.companion.displayName = "Korvid Dev";
        events = root / ".korvid-dev" / "events";
        controller_ = std::make_unique<WorkspaceController>(std::move(options));
        controller_->start();
        fs::create_directories(root / "alpha");
        project = controller_->addProject((root / "alpha").string());
        for (int i = 0; i < tabCount; ++i) {
            if (i > 0) controller_->run(Command::newTab);
            controller_->run(Command::splitRight);
            tabs.push_back(controller_->focusedTab());
        }
        for (const auto& tab : tabs)
            for (const auto& leaf : tab->panes()) {
                auto* pane = WorkspaceController::paneView(*leaf);
                if (!spinUntil([&] { return pane->shellPid() > 0; })) return;
            }
        // Every pane's screen full of text, so that showing it means drawing it.
        for (const auto& tab : tabs)
            for (const auto& leaf : tab->panes())
                type(*WorkspaceController::paneView(*leaf), "ls -l /usr/bin /usr/lib | head -200");
        agentPane = tabs.front()->panes().front();
        auto* agent = WorkspaceController::paneView(*agentPane);
        type(*agent, "sleep 100000");
        ProcessScanner scanner;
        if (!spinUntil([&] {
                for (const auto& p : ProcessScanner::descendants({agent->shellPid()}, scanner.snapshot()))
                    if (p.comm == "sleep") agentPid = p.pid;
                return agentPid > 0;
            }))
            return;
        // Let the listings land and the panes settle.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        spinUntil([&] { return std::chrono::steady_clock::now() > settle; });
        ready = true;
    }

    std::unique_ptr<WorkspaceController> controller_;
    PaintCounter paints_;
};

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

// The median and the 90th percentile of the samples, as counters: on a
// shared machine a few slow turns move the mean more than the median.
void reportSpread(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[std::min(samples.size() - 1, samples.size() * 9 / 10)];
    state.counters["worst_ms"] = samples.back();
}

void TabSwitch(benchmark::State& state) {
    auto& w = BenchWorkspace::get();
    if (!w.ready) {
        state.SkipWithError("the workspace did not start");
        return;
    }
    auto& c = w.controller();
    // Every tab shown once first: a pane's drawing surface may be replaced
    // on its first showing (OpenGL that turns out to be a software
    // rasteriser gives way to QPainter).
    for (const auto& tab : w.tabs) {
        w.project->focusedGroup()->tabs.setSelectedID(tab->id);
        spinUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    std::vector<double> samples;
    bool forward = true;
    QElapsedTimer clock;
    for (auto _ : state) {
        // The tab that comes next (back and forth along the bar, which does
        // not wrap), and its panes' surfaces.
        auto it = std::find(w.tabs.begin(), w.tabs.end(), c.focusedTab());
        if (it == w.tabs.end()) {
            state.SkipWithError("the selected tab is not one of the benchmark's");
            return;
        }
        const auto index = std::size_t(it - w.tabs.begin());
        if (index + 1 == w.tabs.size()) forward = false;
        if (index == 0) forward = true;
        const auto next = w.tabs[forward ? index + 1 : index - 1];
        std::vector<std::pair<const QObject*, int>> surfaces;
        for (const auto& leaf : next->panes()) {
            QWidget* surface = WorkspaceController::paneView(*leaf)->view().surface()->widget();
            w.paints().watch(surface);
            surfaces.emplace_back(surface, w.paints().count(surface));
        }
        clock.start();
        c.run(forward ? Command::nextTab : Command::previousTab);
        const bool painted = spinUntil(
            [&] {
                return std::all_of(surfaces.begin(), surfaces.end(),
                                   [&](const auto& s) { return w.paints().count(s.first) > s.second; });
            },
            std::chrono::seconds(5));
        // The paint event ran inside the window's update; its frame is
        // flushed before that call returns, which the loop above saw.
        const double elapsed = ms(clock.nsecsElapsed());
        if (!painted || c.focusedTab() != next) {
            state.SkipWithError(painted ? "the next tab was not selected" : "the new tab was not painted");
            return;
        }
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    reportSpread(state, samples);
    state.counters["panes_per_tab"] = 2;
}
BENCHMARK(TabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void AgentEventToMark(benchmark::State& state) {
    auto& w = BenchWorkspace::get();
    if (!w.ready) {
        state.SkipWithError("the workspace did not start");
        return;
    }
    auto& c = w.controller();
    // The agent's tab in the background.
    w.project->focusedGroup()->tabs.setSelectedID(w.tabs[1]->id);
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    auto& bar = c.groupView(w.project->focusedGroup()->id)->bar();
    TabButton* dot = bar.buttonFor(w.tabs.front()->id);
    ProjectMark* outline = nullptr;
    for (auto* mark : c.window().sidebar().marks())
        if (mark->project() == w.project) outline = mark;
    if (!dot || !outline) {
        state.SkipWithError("no tab button or project row");
        return;
    }
    w.paints().watch(dot);
    w.paints().watch(outline);
    std::vector<double> samples;
    int serial = 0;
    QElapsedTimer clock;
    const std::string body = "{\"ppids\":[" + std::to_string(w.agentPid) +
                             ",0,0],\"payload\":{\"hook_event_name\":\"Stop\",\"session_id\":"
                             "\"5e167d71-7b00-4af6-a26d-139db6b47a27\",\"cwd\":\"/nowhere\"}}";
    for (auto _ : state) {
        const int dotPaints = w.paints().count(dot);
        const int outlinePaints = w.paints().count(outline);
        const fs::path temporary = w.events / ".event.tmp";
        std::ofstream(temporary) << body;
        const fs::path final = w.events / (std::to_string(1000 + ++serial) + "-1.json");
        clock.start();
        fs::rename(temporary, final);
        const bool shown = spinUntil(
            [&] {
                return dot->attention() && outline->attention() && w.paints().count(dot) > dotPaints &&
                       w.paints().count(outline) > outlinePaints;
            },
            std::chrono::seconds(5));
        const double elapsed = ms(clock.nsecsElapsed());
        if (!shown) {
            state.SkipWithError("no attention mark was painted");
            return;
        }
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        // Not timed: the mark goes again before the next event.
        c.companion().attention.clear({w.agentPane->id});
        spinUntil([&] { return !dot->attention() && !outline->attention(); });
    }
    reportSpread(state, samples);
}
BENCHMARK(AgentEventToMark)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    scratch();
    const char* renderer = std::getenv("KORVID_RENDERER");
    if (!(renderer && std::string_view(renderer) == "cpu")) grelmark::requestOpenGlFormat();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string before = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("renderer=%s load_before=%s load_after=%s\n",
                renderer && std::string_view(renderer) == "cpu" ? "cpu" : "opengl", before.c_str(),
                loadAverage().c_str());
    benchmark::Shutdown();
    BenchWorkspace::instance().reset();
    return 0;
}
