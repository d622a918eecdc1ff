// The row caches of both drawing paths against fresh drawings.  Rows are
// reused by line identity and generation, so a line the scrollback ring
// recycled, a cleared screen or a reflow must never show what a line held
// before; and a change of highlights draws again only the rows whose
// highlights changed.  On the offscreen platform only the QPainter path
// runs; under an X server (the ctest entry "renderers_on_x") OpenGL too.

#include "ViewTestSupport.h"

#include "Grelmark/View/GlSurface.h"
#include "Grelmark/View/QtExecutor.h"
#include "Grelmark/View/TerminalView.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace grelmark;

namespace {

QApplication& application() {
    // OpenGL 3.3 core must be asked for before the application exists.
    if (!qApp) requestOpenGlFormat();
    return test::viewApplication();
}

std::vector<RendererChoice> renderers() {
    std::vector<RendererChoice> out{RendererChoice::cpu};
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        out.push_back(RendererChoice::opengl);
    return out;
}

TerminalViewOptions options(RendererChoice renderer) {
    TerminalViewOptions o;
    o.cols = 30;
    o.rows = 8;
    o.scrollback = 12; // the ring is full after 20 lines: rows are recycled from then on
    o.renderer = renderer;
    o.fontFamily = QStringLiteral("DejaVu Sans Mono");
    o.fontSize = 12;
    return o;
}

void feed(TerminalView& view, std::string_view bytes) {
    view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

QImage picture(TerminalView& view) {
    view.display();
    QApplication::processEvents();
    view.repaint();
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ by more than a little in a channel: glyph edges may
// sample a little differently from atlases packed in another order.
int farPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int far = 0;
    for (int y = 0; y < a.height(); y++) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); x++)
            if (std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                          std::abs(qBlue(p[x]) - qBlue(q[x]))}) > 24)
                far++;
    }
    return far;
}

std::string numberedLines(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i)
        text += "\x1b[3" + std::to_string(1 + i % 7) + "mline " + std::to_string(i) +
                (i % 3 ? " \xe4\xb8\x80\xe4\xba\x8c" : " \xe2\x94\x81\xe2\x94\x81") + "\x1b[0m\r\n";
    return text;
}

const char* nameOf(RendererChoice renderer) {
    return renderer == RendererChoice::cpu ? "QPainter" : "OpenGL";
}

// The view that drew every step and a view that only ever drew the end
// result show the same picture after each step.
TEST(RowCaches, RecycledClearedAndReflowedLinesMatchAFreshDrawing) {
    application();
    QtExecutor executor;
    using Step = std::function<void(TerminalView&)>;
    auto bytes = [](std::string text) { return Step([text](TerminalView& v) { feed(v, text); }); };
    auto grid = [](int cols, int rows) {
        return Step([=](TerminalView& v) { v.resize(v.sizeForGrid(cols, rows)); });
    };
    const std::vector<std::pair<std::string, Step>> steps = {
        // The cursor's look follows focus, which moves between the views.
        {"the first screen", bytes("\x1b[?25l" + numberedLines(0, 6))},
        {"scrollback filled: the oldest lines are recycled", bytes(numberedLines(6, 40))},
        {"a few more recycled", bytes(numberedLines(40, 43))},
        {"the screen cleared", bytes("\x1b[2J\x1b[Hafter clearing\r\n")},
        {"the scrollback cleared", bytes("\x1b[3J" + numberedLines(43, 47))},
        {"a reset", bytes("\x1b"
                          "c\x1b[?25l" +
                          numberedLines(47, 60))},
        {"narrower: lines rewrap", grid(17, 6)},
        {"output after the reflow", bytes(numberedLines(60, 64))},
        {"wider again", grid(30, 8)},
        {"scrolled back into recycled lines", Step([](TerminalView& v) { v.scrollToRow(3); })},
        {"output while scrolled back", bytes(numberedLines(64, 70))},
        {"back at the bottom", Step([](TerminalView& v) { v.scrollToRow(1 << 20); })},
    };
    for (const RendererChoice renderer : renderers()) {
        SCOPED_TRACE(nameOf(renderer));
        TerminalView live(executor, options(renderer));
        live.show();
        picture(live);
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i].second(live);
            const QImage got = picture(live);
            TerminalView fresh(executor, options(renderer));
            fresh.show();
            for (size_t j = 0; j <= i; ++j)
                steps[j].second(fresh);
            const QImage want = picture(fresh);
            ASSERT_EQ(std::string(live.rendererName()), std::string(fresh.rendererName()));
            EXPECT_LE(farPixels(got, want), 8) << "after " << steps[i].first;
        }
        if (renderer == RendererChoice::opengl) {
            EXPECT_STREQ(live.rendererName(), "gl");
        }
    }
}

// Moving the selection builds no row again in the OpenGL path (highlights
// are laid over cached rows) and draws again only the rows whose highlight
// changed in the QPainter path; either way the picture is a fresh one's.
TEST(RowCaches, ASelectionChangeDrawsOnlyTheRowsWhoseHighlightChanged) {
    application();
    QtExecutor executor;
    for (const RendererChoice renderer : renderers()) {
        SCOPED_TRACE(nameOf(renderer));
        TerminalView view(executor, options(renderer));
        view.show();
        feed(view, "\x1b[?25l" + numberedLines(0, 7));
        picture(view);
        const int yBase = view.terminal().activeBuffer().yBase();
        const int perChangedRow = renderer == RendererChoice::cpu ? 1 : 0;
        struct Move {
            const char* what;
            Position start, end;
            int changedRows;
        };
        const Move moves[] = {
            {"rows 1 to 3 selected", {2, yBase + 1}, {30, yBase + 3}, 3},
            {"the end moved down a row", {2, yBase + 1}, {30, yBase + 4}, 1},
            {"the end moved within its row", {2, yBase + 1}, {5, yBase + 4}, 1},
            {"the start moved a row down", {2, yBase + 2}, {5, yBase + 4}, 2},
        };
        for (const Move& move : moves) {
            const uint64_t before = view.surface()->rowsBuilt();
            view.selection().setSelection(move.start, move.end);
            const QImage got = picture(view);
            EXPECT_EQ(view.surface()->rowsBuilt() - before, uint64_t(move.changedRows * perChangedRow))
                << move.what;
            TerminalView fresh(executor, options(renderer));
            fresh.show();
            feed(fresh, "\x1b[?25l" + numberedLines(0, 7));
            fresh.display(); // output shown after the selection was made would end it
            fresh.selection().setSelection(move.start, move.end);
            EXPECT_LE(farPixels(got, picture(fresh)), 8) << move.what;
        }
        // Ended: the rows it covered lose the highlight.
        view.selection().setActive(false);
        const QImage cleared = picture(view);
        TerminalView fresh(executor, options(renderer));
        fresh.show();
        feed(fresh, "\x1b[?25l" + numberedLines(0, 7));
        EXPECT_LE(farPixels(cleared, picture(fresh)), 8);
    }
}

} // namespace
