// The terminal widget's frames while the user drags a selection over a full
// screen of coloured text, with each drawing path: every frame moves the
// selection's end by one row and draws the widget at once.  Needs a display
// (`xvfb-run -a build/release/bench/ViewBench`); the OpenGL case is skipped
// where OpenGL cannot start.

#include "Grelmark/View/GlSurface.h"
#include "Grelmark/View/QtExecutor.h"
#include "Grelmark/View/TerminalView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace grelmark;

namespace {

QApplication* application = nullptr;

void feed(TerminalView& view, const std::string& bytes) {
    view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    view.display();
}

// 200 x 50 of words in changing colours and attributes, with some Hangul.
std::string screenOfText() {
    std::string text = "\x1b[?25l";
    for (int row = 0; row < 50; row++) {
        if (row) text += "\r\n";
        int col = 0;
        for (int word = 0; col < 190; word++) {
            text += "\x1b[3" + std::to_string(1 + (row + word) % 7) + (word % 5 == 0 ? ";1m" : "m");
            if (word % 9 == 4) {
                text += "\xed\x95\x9c\xea\xb8\x80 ";
                col += 5;
            } else {
                text += "word" + std::to_string(word) + " ";
                col += 5 + int(std::to_string(word).size());
            }
        }
        text += "\x1b[0m";
    }
    return text;
}

void selectionDrag(benchmark::State& state, RendererChoice renderer) {
    QtExecutor executor;
    TerminalViewOptions options;
    options.cols = 200;
    options.rows = 50;
    options.renderer = renderer;
    TerminalView view(executor, options);
    view.show();
    QApplication::processEvents();
    feed(view, screenOfText());
    view.surface()->widget()->repaint();
    QApplication::processEvents();
    if (renderer == RendererChoice::opengl && std::string(view.rendererName()) != "gl") {
        state.SkipWithError("OpenGL did not start");
        return;
    }
    const int yBase = view.terminal().activeBuffer().yBase();
    int end = 1;
    const uint64_t builtBefore = view.surface()->rowsBuilt();
    for (auto _ : state) {
        view.selection().setSelection(Position{3, yBase + 1}, Position{7, yBase + end});
        view.surface()->widget()->repaint();
        end = end % 48 + 1;
    }
    state.counters["rows built per frame"] =
        double(view.surface()->rowsBuilt() - builtBefore) / double(state.iterations());
}

void BM_SelectionDragFrame_OpenGl(benchmark::State& state) {
    selectionDrag(state, RendererChoice::opengl);
}
BENCHMARK(BM_SelectionDragFrame_OpenGl)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SelectionDragFrame_QPainter(benchmark::State& state) {
    selectionDrag(state, RendererChoice::cpu);
}
BENCHMARK(BM_SelectionDragFrame_QPainter)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    requestOpenGlFormat();
    application = new QApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete application;
    return 0;
}
