// The view with real programs on a real pseudo-terminal (offscreen platform).

#include "ViewTestSupport.h"

#include "Grelmark/Host/ManualExecutor.h"
#include "Grelmark/View/ProgressBar.h"
#include "Grelmark/View/QtExecutor.h"
#include "Grelmark/View/RowData.h"
#include "Grelmark/View/TerminalView.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <filesystem>

using namespace grelmark;
using namespace std::chrono_literals;

// Qt's font and bus libraries keep a few process-lifetime allocations.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook. Each `leak:` line suppresses leak reports whose stack passes
    // through a library matching the pattern.
    return "leak:libfontconfig\nleak:libdbus\n";
}

namespace {

// Fixes the terminal type, a UTF-8 locale, PATH and a temporary HOME, so the shell scripts behave
// the same whatever the user's environment.
std::vector<std::string> testEnvironment() {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin",
            "HOME=" + std::filesystem::temp_directory_path().string()};
}

// The tests rely on this 40x10 grid: `stty size` first answers "10 40", and the last column is 39.
TerminalViewOptions smallView() {
    TerminalViewOptions o;
    o.cols = 40;
    o.rows = 10;
    o.renderer = RendererChoice::cpu;
    return o;
}

// `executor` is declared before `view`, so it is built first and destroyed after the view that
// uses it.
struct Session {
    QtExecutor executor;
    TerminalView view;
    bool ended = false;

    // The comma expression creates the test application before the view widget is constructed,
    // then passes `executor` to the view.
    Session() : view((test::viewApplication(), executor), smallView()) {
        // The exit callback sets `ended`, which tests poll to know the program has written all its
        // output.
        view.onProcessExit = [this](std::optional<int>) { ended = true; };
        view.show();
    }

    bool start(const std::string& script) {
        return view.startProcess("/bin/sh", {"-c", script}, testEnvironment(), "sh", std::nullopt);
    }
    // Each visible row ends with a newline, so a needle only matches across rows if it includes
    // the "\n".
    std::string screen() {
        std::string text;
        for (int r = 0; r < view.terminal().rows; ++r)
            text += view.terminal().screenRowText(r) + "\n";
        return text;
    }
    // Processes events for at most 10 ms between checks, so pseudo-terminal output is read and
    // applied while waiting. It returns false after the timeout instead of hanging.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeout.count()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    bool waitForText(const std::string& needle) {
        return waitFor([&] { return screen().find(needle) != std::string::npos; });
    }
    // Sends bytes as if typed, unlike `dataReceived`, which stands for output from the program.
    void type(std::string_view text) {
        view.sendUserInput(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
};

TEST(TerminalView, APasteHoldingTheEndMarkerReachesTheProgramAsOnePaste) {
    Session s;
    // The program turns bracketed paste on, reads what arrives and shows it
    // with control characters made visible.
    ASSERT_TRUE(s.start("stty raw -echo; printf '\\033[?2004hready\\r\\n'; "
                        "dd bs=1 count=17 2>/dev/null | od -An -c | tr -s ' '"));
    // `dd` reads exactly 17 bytes: the 6-byte start marker, the 5 pasted bytes and the 6-byte end
    // marker. The program exits only if the inner marker was dropped.
    ASSERT_TRUE(s.waitForText("ready"));
    ASSERT_TRUE(s.view.terminal().bracketedPasteMode);
    s.view.paste(QStringLiteral("a\x1b[201~b\ncd"));
    // ESC [ 200 ~ a b \n c d ESC [ 201 ~ : the inner marker is gone and the
    // paste ends where it really ends.
    s.waitFor([&] { return s.ended; });
    std::string screen = s.screen();
    // `od` separates characters with spaces and may wrap lines, so both are removed before
    // searching.
    std::erase_if(screen, [](char c) { return c == ' ' || c == '\n'; });
    EXPECT_NE(screen.find("033[200~ab\\ncd033[201~"), std::string::npos) << screen;
}

TEST(TerminalView, CompositionIsShownAtTheCursorAndItsCommitIsSentOnce) {
    Session s;
    // Six bytes are two Hangul syllables of three UTF-8 bytes each; if a commit were sent twice,
    // the count would fill early with the wrong bytes.
    ASSERT_TRUE(s.start("stty raw -echo; printf 'ready'; dd bs=1 count=6 2>/dev/null | od -An -tx1"));
    ASSERT_TRUE(s.waitForText("ready"));
    auto compose = [&](const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) event.setCommitString(commit);
        QCoreApplication::sendEvent(&s.view, &event);
    };
    const QWidget* overlay = s.view.preeditOverlay();
    const render::CellMetrics& m = s.view.font().metrics();
    compose(QStringLiteral("\u314e"), {});
    ASSERT_TRUE(overlay->isVisible());
    // The cursor sits after the five characters of "ready", so the overlay starts at column 5 on
    // row 0 and spans two cells for a wide character.
    EXPECT_EQ(overlay->geometry(), QRect(5 * m.cellWidth, 0, 2 * m.cellWidth, m.cellHeight));
    compose(QStringLiteral("\ud55c"), {});
    // The first syllable is committed while the second one starts composing, so the overlay stays
    // up.
    compose(QStringLiteral("\uae00"), QStringLiteral("\ud55c"));
    // A commit with an empty preedit ends the composition, which hides the overlay.
    compose({}, QStringLiteral("\uae00"));
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_TRUE(s.waitFor([&] { return s.ended; }));
    // The two syllables, each once.
    EXPECT_NE(s.screen().find("ed 95 9c ea b8 80"), std::string::npos) << s.screen();
}

TEST(TerminalView, ACompositionInTheLastColumnEndsAtTheRightEdge) {
    Session s;
    // Thirty-nine spaces leave the cursor in column 39, the last of 40.
    ASSERT_TRUE(s.start("printf '%39s' ''; sleep 5"));
    ASSERT_TRUE(s.waitFor([&] { return s.view.terminal().getCursorLocation().first == 39; }));
    QInputMethodEvent event(QStringLiteral("\ud55c"), {});
    QCoreApplication::sendEvent(&s.view, &event);
    const QWidget* overlay = s.view.preeditOverlay();
    const render::CellMetrics& m = s.view.font().metrics();
    ASSERT_TRUE(overlay->isVisible());
    // Placed at the cursor, a two-cell overlay would run one cell past the grid. Instead, its
    // right edge meets the grid's edge, so it starts at column 38.
    EXPECT_EQ(overlay->geometry().right() + 1, 40 * m.cellWidth);
    EXPECT_EQ(overlay->geometry().width(), 2 * m.cellWidth);
}

TEST(TerminalView, SttySizeAndPixelAnswersFollowTheWindow) {
    Session s;
    ASSERT_TRUE(s.start("stty size; read x; stty size; read y"));
    ASSERT_TRUE(s.waitForText("10 40"));
    const render::CellMetrics& font = s.view.font().metrics();
    // `sizeForGrid` gives the widget size for 52 columns and 13 rows, and `getDims` reports
    // columns first.
    s.view.resize(s.view.sizeForGrid(52, 13));
    ASSERT_EQ(s.view.terminal().getDims(), (std::pair<int, int>{52, 13}));
    // The carriage return ends the first `read`, so the script prints the new size.
    s.type("\r");
    ASSERT_TRUE(s.waitForText("13 52"));
    const winsize size = s.view.windowSize();
    EXPECT_EQ(size.ws_xpixel, 52 * font.cellWidth);
    EXPECT_EQ(size.ws_ypixel, 13 * font.cellHeight);
    // The answer puts height before width. For example, 17-pixel cells 8 pixels wide give
    // "\x1b[4;221;416t".
    auto answer = s.view.windowCommand(s.view.terminal(),
                                       {WindowManipulationCommand::Kind::reportTextAreaPixelDimension});
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::string(answer->begin(), answer->end()), "\x1b[4;" + std::to_string(13 * font.cellHeight) +
                                                               ";" + std::to_string(52 * font.cellWidth) +
                                                               "t");
    auto cell = s.view.cellSizeInPixels(s.view.terminal());
    ASSERT_TRUE(cell);
    EXPECT_EQ(*cell, (std::pair<int, int>{font.cellWidth, font.cellHeight}));
    // The second carriage return ends the last `read`, so the script exits.
    s.type("\r");
    EXPECT_TRUE(s.waitFor([&] { return s.ended; }));
}

TEST(TerminalView, AnswersToTheProgramDoNotCountAsUserInput) {
    test::viewApplication();
    ManualExecutor executor;
    TerminalView view(executor, smallView());
    auto feed = [&](std::string_view bytes) {
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    // The program asks for the cursor position: the terminal answers it.
    feed("\x1b[6n");
    // After the cursor-position answer, this output still waits for a frame; if the answer counted
    // as typing, it would show at once as an echo.
    feed("x");
    EXPECT_TRUE(view.framePending()) << "an answer made the output count as an echo";
    // The manual clock moves only when advanced; 17 ms is enough here for the pending frame to be
    // drawn.
    executor.advance(17ms);
    EXPECT_FALSE(view.framePending());
    // Typing makes the next output show at once.
    const uint8_t key[] = {'a'};
    view.sendUserInput(ByteSpan(key));
    feed("a");
    EXPECT_FALSE(view.framePending());
}

TEST(TerminalView, DraggingSelectsTextForThePrimarySelectionAndOnlyOutputOverItEndsIt) {
    test::viewApplication();
    ManualExecutor executor;
    TerminalView view(executor, smallView());
    view.show();
    auto feed = [&](std::string_view bytes) {
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        view.display();
    };
    feed("first line\r\nsecond line\r\nthird");
    const double cw = view.font().cellWidth(), ch = view.font().cellHeight();
    // A quarter into the cell horizontally and half-way down keeps rounding inside the intended
    // cell.
    auto at = [&](int col, int row) { return QPointF((col + 0.25) * cw, (row + 0.5) * ch); };
    auto mouse = [&](QEvent::Type type, QPointF point, Qt::MouseButtons held) {
        QMouseEvent event(type, point, view.mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    // Column 6 of row 0 is the "l" of "line". Ending at column 3 of row 1 takes the first three
    // characters, "sec", giving "line\nsec".
    mouse(QEvent::MouseButtonPress, at(6, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, at(3, 1), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(3, 1), Qt::NoButton);
    EXPECT_EQ(view.selectedText(), "line\nsec");
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("line\nsec"));
    }
    // " more" lands after "third" on row 2, outside the selected rows.
    feed(" more");
    EXPECT_EQ(view.selectedText(), "line\nsec") << "output on another row ended the selection";
    // Overwriting the start of row 0 changes selected text, which ends the selection.
    feed("\x1b[1;1HFIRST");
    EXPECT_EQ(view.selectedText(), "") << "the selected text changed but stayed selected";
    EXPECT_FALSE(view.selection().active());
}

// The QPainter path copies rows that only moved; after scrolling up and
// down its picture must be the one a fresh view draws of the same screen.
TEST(TerminalView, MovedRowsOfTheQPainterPictureMatchAFreshDrawing) {
    test::viewApplication();
    ManualExecutor executor;
    auto feed = [](TerminalView& view, std::string_view bytes) {
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    auto picture = [](TerminalView& view) {
        view.display();
        QApplication::processEvents();
        return view.grab().toImage();
    };
    std::string text = "\x1b[?25l"; // the cursor's look follows focus, which moves between the views
    for (int i = 0; i < 10; ++i)
        text += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + " \xe4\xb8\x80\x1b[0m\r\n";
    const std::string steps[] = {
        "more\r\nand more\r\n", // up by two
        "\x1b[H\x1bM\x1bMtop",  // down by two, a new top row
        "\x1b[5;1H\x1b[2Lmid",  // rows below the middle move down
        "\x1b[3;1H\x1b[M",      // and up again
    };
    TerminalView scrolled(executor, smallView());
    scrolled.show();
    feed(scrolled, text);
    picture(scrolled);
    for (const std::string& step : steps) {
        text += step;
        feed(scrolled, step);
        const QImage got = picture(scrolled);
        TerminalView fresh(executor, smallView());
        fresh.show();
        feed(fresh, text);
        // The comparison is exact with no tolerance: copied rows must match a fresh drawing pixel
        // for pixel.
        EXPECT_TRUE(got == picture(fresh)) << "after " << ::testing::PrintToString(step);
    }
}

TEST(TerminalView, ColourChangesMoveTheStyleVersion) {
    test::viewApplication();
    ManualExecutor executor;
    TerminalView view(executor, smallView());
    auto feed = [&](std::string_view bytes) {
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    const uint64_t before = view.styleVersion();
    // OSC 11 sets the default background, stored as ARGB with full alpha.
    feed("\x1b]11;#102030\x1b\\");
    EXPECT_GT(view.styleVersion(), before);
    EXPECT_EQ(view.colors().background(), 0xff102030u);
    const uint64_t afterBackground = view.styleVersion();
    feed("\x1b]4;1;#ff0000\x1b\\");
    EXPECT_GT(view.styleVersion(), afterBackground);
    EXPECT_EQ(view.colors().palette.ansi[1], (render::Rgba{255, 0, 0, 255}));
    const uint64_t afterPalette = view.styleVersion();
    // Rows built after the change take the new colour (no resolved colour is reused).
    auto glyphColor = [&] {
        render::RowDrawData row;
        buildRowData(view.font(), view.colors(), view.terminal(), *view.terminal().getLine(0), row);
        return row.glyphs.empty() ? render::Rgba{} : row.glyphs[0].color;
    };
    // Writes X at the top left in palette colour 1, so `glyphColor` sees the colour that entry
    // resolves to now.
    feed("\x1b[H\x1b[31mX");
    EXPECT_EQ(glyphColor(), (render::Rgba{255, 0, 0, 255}));
    feed("\x1b]4;1;#00ff00\x1b\\");
    EXPECT_EQ(glyphColor(), (render::Rgba{0, 255, 0, 255}));
    // OSC 104 without parameters resets the palette, so colour 1 is no longer the green set above.
    feed("\x1b]104\x1b\\");
    EXPECT_NE(glyphColor(), (render::Rgba{0, 255, 0, 255}));
    // A font size change also moves the style version, as colour changes do.
    view.setFontSize(view.font().pointSize() + 2);
    EXPECT_GT(view.styleVersion(), afterPalette);
}

// The bar goes 15 s after the last report (each report starts the wait
// again), at once on a removal, and a pause without a value keeps the last one.
TEST(TerminalView, TheProgressBarGoesFifteenSecondsAfterTheLastReport) {
    test::viewApplication();
    ManualExecutor executor;
    TerminalView view(executor, smallView());
    view.show();
    auto feed = [&](std::string_view bytes) {
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    using State = ProgressReport::State;
    const ProgressBar& bar = view.progressBar();
    EXPECT_FALSE(bar.isVisible());

    feed("\x1b]9;4;1;40\x1b\\");
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.state(), State::set);
    EXPECT_EQ(bar.value(), 40);
    // The pause report at 10 s restarts the wait, so the bar goes at 25 s rather than at 15 s
    // after the first report.
    executor.advance(10s);
    feed("\x1b]9;4;4\x1b\\");
    EXPECT_EQ(bar.state(), State::pause);
    EXPECT_EQ(bar.value(), 40) << "a pause without a value keeps the last one";
    EXPECT_EQ(bar.color(), QColor(0xff, 0x95, 0x00));
    executor.advance(14999ms);
    EXPECT_TRUE(bar.isVisible()) << "the second report did not start the wait again";
    executor.advance(1ms);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.state(), State::remove);
    EXPECT_EQ(bar.value(), std::nullopt);

    // Removed by the program: at once, and the old timeout does nothing later.
    feed("\x1b]9;4;3\x1b\\");
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.value(), std::nullopt);
    feed("\x1b]9;4;0\x1b\\");
    EXPECT_FALSE(bar.isVisible());
    // The indeterminate report's 15 s timeout was cancelled by the removal. If it were still
    // running, it would fire 10 s after the error report below and hide the bar too early.
    executor.advance(5s);
    feed("\x1b]9;4;2;70\x1b\\");
    executor.advance(14s);
    EXPECT_TRUE(bar.isVisible()) << "a cancelled timeout took a later report back";
    EXPECT_EQ(bar.state(), State::error);
    // This is 15 s after the error report, so the bar goes.
    executor.advance(1s);
    EXPECT_FALSE(bar.isVisible());
}

} // namespace

// The whole family list reaches the faces: the ones after the first are
// tried in order, and the preferred language picks the CJK face.
TEST(TerminalView, FallbackFamiliesAndLanguagesChooseTheFacesBehindThePrimary) {
    test::viewApplication();
    ManualExecutor executor;
    auto fallbacks = [](TerminalView& view) {
        std::vector<std::string> families;
        // Collects the resolved fallback faces' families in the order they are tried.
        for (const auto& face : view.font().builder().fonts().resolved().fallbacks)
            families.push_back(face.family);
        return families;
    };
    TerminalViewOptions options = smallView();
    options.fontFamily = QStringLiteral("DejaVu Sans Mono");
    options.fontFallbacks = {QStringLiteral("Noto Sans Mono CJK JP")};
    options.fontLanguages = {QStringLiteral("zh-TW")};
    TerminalView view(executor, options);
    const auto first = fallbacks(view);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "Noto Sans Mono CJK JP");
    // The zh-TW language preference adds a CJK TC face behind the configured fallback.
    EXPECT_NE(
        std::find_if(first.begin(), first.end(),
                     [](const std::string& family) { return family.find("CJK TC") != std::string::npos; }),
        first.end());

    // Replacing the fallback list puts the new face first, while the primary family stays the
    // same.
    view.setFontFamilies(QStringLiteral("DejaVu Sans Mono"), {QStringLiteral("Noto Sans Mono CJK KR")});
    const auto changed = fallbacks(view);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front(), "Noto Sans Mono CJK KR");
    EXPECT_EQ(view.font().builder().fonts().resolved().primary.family, "DejaVu Sans Mono");
}
