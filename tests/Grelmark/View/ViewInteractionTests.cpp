// The view's interaction features driven with real mouse and key events,
// against real programs on a real pseudo-terminal: finding text, links,
// selection gestures, the progress bar, the bell, focus reports, pastes,
// the reading-back switches and keys during an input method's composition.

#include "ViewSession.h"

#include "Grelmark/Host/ManualExecutor.h"
#include "Grelmark/View/FindBar.h"
#include "Grelmark/View/LinkHover.h"
#include "Grelmark/View/ProgressBar.h"
#include "Grelmark/View/TerminalFind.h"
#include "Grelmark/View/VisualBell.h"

#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/wait.h>

using namespace grelmark;
using namespace grelmark::test;

namespace {

QToolButton* button(FindBar& bar, const QString& text) {
    for (QToolButton* b : bar.findChildren<QToolButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

bool hasBackground(const render::RowDrawData& row, render::Rgba color) {
    return std::any_of(row.backgrounds.begin(), row.backgrounds.end(),
                       [&](const render::BackgroundRun& r) { return r.color == color; });
}

// A move of the pointer with only Control held, as the window system sends it.
void moveWithControl(QWidget& view, QPoint at, bool control = true) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, control ? Qt::ControlModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

TEST(FindBar, StepsThroughMatchesCountsThemAndSaysWhyNothingIsFound) {
    ViewSession s(ViewSession::defaults(40, 6));
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    // Three matches, two of them in the scrollback; the program then shows
    // the first byte that reaches it.
    ASSERT_TRUE(
        s.start("for i in $(seq 1 20); do if [ $((i % 7)) -eq 3 ]; then echo \"line $i beta\"; "
                "else echo \"line $i\"; fi; done; echo 'foo_bar foo'; echo aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab; "
                "stty raw -echo; echo ready; dd bs=1 count=1 2>/dev/null | od -An -c"));
    ASSERT_TRUE(s.waitForText("ready"));
    QTest::keyClick(&s.view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    FindBar& bar = s.view.find().bar();
    ASSERT_TRUE(bar.isVisible());
    QTest::keyClicks(bar.field(), "beta");
    EXPECT_EQ(bar.status(), QStringLiteral("1 of 3"));
    EXPECT_EQ(s.view.selectedText(), "beta");
    // The first match lies in the scrollback: the view went to it.
    const int firstRow = s.view.find().service().lastResult->row;
    const Buffer& buffer = s.view.terminal().activeBuffer();
    EXPECT_TRUE(firstRow >= buffer.yDisp() && firstRow < buffer.yDisp() + 6) << firstRow;

    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(bar.status(), QStringLiteral("2 of 3"));
    const int secondRow = s.view.find().service().lastResult->row;
    // The current match is drawn apart from the others.
    render::RowDrawData row;
    s.view.addOverlays(secondRow, row);
    EXPECT_TRUE(hasBackground(row, TerminalFind::currentMatchColor));
    row.clear();
    s.view.addOverlays(firstRow, row);
    EXPECT_TRUE(hasBackground(row, TerminalFind::matchColor));
    EXPECT_FALSE(hasBackground(row, TerminalFind::currentMatchColor));

    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar.status(), QStringLiteral("1 of 3"));
    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar.status(), QStringLiteral("3 of 3")) << "stepping back from the first did not wrap";

    // Case, whole words and regular expressions.
    // A changed term that still matches the current match stays on it.
    bar.field()->setText(QStringLiteral("BETA"));
    EXPECT_EQ(bar.status(), QStringLiteral("3 of 3"));
    QTest::mouseClick(button(bar, QStringLiteral("Aa")), Qt::LeftButton);
    EXPECT_EQ(bar.status(), QStringLiteral("No matches"));
    QTest::mouseClick(button(bar, QStringLiteral("Aa")), Qt::LeftButton);
    QTest::mouseClick(button(bar, QStringLiteral("Word")), Qt::LeftButton);
    bar.field()->setText(QStringLiteral("foo"));
    EXPECT_EQ(bar.status(), QStringLiteral("1 of 1")) << "whole word stopped at foo_bar";
    EXPECT_EQ(s.view.find().service().lastResult->col, 8);
    QTest::mouseClick(button(bar, QStringLiteral("Word")), Qt::LeftButton);
    QTest::mouseClick(button(bar, QStringLiteral(".*")), Qt::LeftButton);
    bar.field()->setText(QStringLiteral("line [0-9]+ b"));
    EXPECT_EQ(bar.status(), QStringLiteral("1 of 3"));
    bar.field()->setText(QStringLiteral("line ("));
    EXPECT_TRUE(bar.status().startsWith(QStringLiteral("Invalid pattern"))) << bar.status().toStdString();
    bar.field()->setText(QStringLiteral("(a+)+c$"));
    EXPECT_TRUE(bar.status().startsWith(QStringLiteral("Search stopped"))) << bar.status().toStdString();
    EXPECT_FALSE(s.view.selection().active()) << s.view.selectedText();

    // Escape gives the keyboard back; the find string stayed out of the clipboard.
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(FindString::get().value_or(""), "(a+)+c$");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    QTest::keyClicks(&s.view, "Z");
    ASSERT_TRUE(s.waitForEnd());
    EXPECT_NE(s.packedScreen().find("readyZ"), std::string::npos)
        << "the find bar's keys reached the program:\n"
        << s.screen();
}

TEST(FindBar, TheCountFollowsTheCurrentMatchWhenOutputPushesRowsOut) {
    viewApplication();
    ManualExecutor executor;
    TerminalViewOptions options = ViewSession::defaults(20, 4);
    options.scrollback = 4;
    TerminalView view(executor, options);
    view.show();
    auto feed = [&](std::string_view bytes) {
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        executor.advance(std::chrono::milliseconds(20));
    };
    feed("a0\r\na1\r\na2\r\na3\r\na4\r\na5\r\na6\r\na7");
    view.find().show(false);
    FindBar& bar = view.find().bar();
    QTest::keyClicks(bar.field(), "a");
    QTest::keyClick(bar.field(), Qt::Key_Return);
    QTest::keyClick(bar.field(), Qt::Key_Return);
    ASSERT_EQ(bar.status(), QStringLiteral("3 of 8"));
    // a0 and a1 leave the scrollback while the view shows them (it went back
    // to the first match); the selected a2 is now the first match.
    feed("\r\na8\r\na9");
    QTest::qWait(250);
    EXPECT_EQ(bar.status(), QStringLiteral("1 of 8"));
    render::RowDrawData row;
    view.addOverlays(view.selection().ordered().first.row, row);
    EXPECT_TRUE(hasBackground(row, TerminalFind::currentMatchColor));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(bar.status(), QStringLiteral("2 of 8"));
}

TEST(Links, ControlShowsAndOpensTheLinkUnderThePointerAndTheProgramGetsOnlyItsOwnClicks) {
    ViewSession s;
    std::vector<LinkMatch> opened;
    s.view.onOpenLink = [&](const LinkMatch& link) { opened.push_back(link); };
    // An implicit link, an OSC 8 link whose text hides its target, then the
    // program tracks the mouse (SGR) and shows the first 18 bytes it gets.
    ASSERT_TRUE(s.start("printf 'go https://example.com/x/y now\\r\\n'; "
                        "printf '\\033]8;;javascript:alert(1)\\033\\\\click me\\033]8;;\\033\\\\\\r\\n'; "
                        "stty raw -echo; printf '\\033[?1000h\\033[?1006hready\\r\\n'; "
                        "dd bs=1 count=18 2>/dev/null | od -An -c"));
    ASSERT_TRUE(s.waitForText("ready"));
    const int top = s.view.terminal().activeBuffer().yDisp();

    moveWithControl(s.view, s.cell(8, 0));
    ASSERT_TRUE(s.view.linkHover().highlighted());
    EXPECT_EQ(s.view.linkHover().highlighted()->text, "https://example.com/x/y");
    render::RowDrawData row;
    s.view.addOverlays(top, row);
    const float cw = float(s.view.font().metrics().cellWidth);
    EXPECT_TRUE(std::any_of(row.decorations.begin(), row.decorations.end(),
                            [&](const render::DecorationQuad& d) {
                                return d.kind == render::DecorationKind::underline && d.x == 3 * cw &&
                                       d.width == 23 * cw;
                            }))
        << "no underline under the link";
    moveWithControl(s.view, s.cell(8, 0), false);
    EXPECT_FALSE(s.view.linkHover().highlighted()) << "the underline stayed without Control";

    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::ControlModifier, s.cell(8, 0));
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::ControlModifier, s.cell(2, 1));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].text, "https://example.com/x/y");
    EXPECT_FALSE(opened[0].isExplicit);
    EXPECT_EQ(opened[1].text, "javascript:alert(1)") << "the host must see the real target";
    EXPECT_TRUE(opened[1].isExplicit);

    // A plain click is the program's: its press and its release, nothing of
    // the link clicks before it.
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, s.cell(0, 3));
    ASSERT_TRUE(s.waitForEnd());
    EXPECT_NE(s.packedScreen().find("033[<0;1;4M033[<0;1;4m"), std::string::npos) << s.screen();
    EXPECT_EQ(opened.size(), 2u);
}

TEST(Links, AReleaseOverALinkStillReachesTheProgramThatSawThePress) {
    ViewSession s;
    std::vector<LinkMatch> opened;
    s.view.onOpenLink = [&](const LinkMatch& link) { opened.push_back(link); };
    ASSERT_TRUE(s.start("printf 'go https://example.com/x now\\r\\n'; "
                        "stty raw -echo; printf '\\033[?1000h\\033[?1006hready\\r\\n'; "
                        "dd bs=1 count=19 2>/dev/null | od -An -c"));
    ASSERT_TRUE(s.waitForText("ready"));
    // Pressed without Control (the program sees it), released with Control over the link.
    QTest::mousePress(&s.view, Qt::LeftButton, Qt::NoModifier, s.cell(5, 0));
    QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::ControlModifier, s.cell(5, 0));
    ASSERT_TRUE(s.waitForEnd());
    EXPECT_NE(s.packedScreen().find("033[<0;6;1M033[<16;6;1m"), std::string::npos) << s.screen();
    EXPECT_TRUE(opened.empty());
}

TEST(Selection, ClicksDragsAndModifiersSelectAsOnADesktopTerminal) {
    ViewSession s;
    // The program shows what it receives up to an x.
    ASSERT_TRUE(s.start(
        "printf 'alpha beta-gamma_1 delta\\r\\nsecond row here\\r\\nthird'; stty raw -echo; "
        "got=; while c=$(dd bs=1 count=1 2>/dev/null); do got=\"$got$c\"; [ \"$c\" = x ] && break; done; "
        "printf '\\r\\ngot:%s:' \"$got\""));
    ASSERT_TRUE(s.waitForText("third"));
    auto clicks = [&](int count, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        for (int i = 0; i < count; i++)
            QTest::mouseClick(&s.view, Qt::LeftButton, mods, at);
    };
    clicks(2, s.cell(8, 0));
    EXPECT_EQ(s.view.selectedText(), "beta-gamma_1");
    // Clicks count up only close together in time.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    clicks(3, s.cell(3, 1));
    EXPECT_EQ(s.view.selectedText(), "second row here");
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);

    // A drag, then Shift+click moves its end.
    QTest::mousePress(&s.view, Qt::LeftButton, Qt::NoModifier, s.cell(6, 0));
    QTest::mouseMove(&s.view, s.cell(9, 0));
    QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::NoModifier, s.cell(9, 0));
    EXPECT_EQ(s.view.selectedText(), "bet");
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    clicks(1, s.cell(5, 1), Qt::ShiftModifier);
    EXPECT_EQ(s.view.selectedText(), "beta-gamma_1 delta\nsecon");
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);

    // Alt makes a rectangle.
    QTest::mousePress(&s.view, Qt::LeftButton, Qt::AltModifier, s.cell(1, 0));
    QTest::mouseMove(&s.view, s.cell(3, 1));
    QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::AltModifier, s.cell(3, 1));
    EXPECT_EQ(s.view.selectedText(), "lp\nec");

    // Copy goes to the clipboard, and to the primary selection where there is one.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("lp\nec"));
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("lp\nec"));
    }
    // The middle button pastes the primary selection (line ends as typed).
    const bool primary = QGuiApplication::clipboard()->supportsSelection();
    QTest::mouseClick(&s.view, Qt::MiddleButton, Qt::NoModifier, s.cell(20, 3));
    // A key for the program ends the selection.
    QTest::keyClicks(&s.view, "x");
    EXPECT_FALSE(s.view.selection().active());
    ASSERT_TRUE(s.waitForEnd());
    EXPECT_NE(s.screen().find(primary ? "got:lpecx:" : "got:x:"), std::string::npos) << s.screen();
}

TEST(Selection, DraggingPastTheTopScrollsAndKeepsSelecting) {
    ViewSession s;
    ASSERT_TRUE(s.start("seq 1 60; printf end; sleep 30"));
    ASSERT_TRUE(s.waitForText("end"));
    const Buffer& buffer = s.view.terminal().activeBuffer();
    const int bottom = buffer.yDisp();
    ASSERT_GT(bottom, 20);
    QTest::mousePress(&s.view, Qt::LeftButton, Qt::NoModifier, s.cell(0, 3));
    // Three rows above the view: three rows per tick.
    QTest::mouseMove(&s.view, QPoint(s.cell(0, 0).x(), -int(2.5 * s.view.font().cellHeight())));
    ASSERT_TRUE(s.waitFor([&] { return buffer.yDisp() <= bottom - 6; }, std::chrono::milliseconds(3000)));
    QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::NoModifier,
                        QPoint(s.cell(0, 0).x(), -int(2.5 * s.view.font().cellHeight())));
    const int stoppedAt = buffer.yDisp();
    QTest::qWait(150);
    EXPECT_EQ(buffer.yDisp(), stoppedAt) << "scrolling went on after the release";
    // From the top row shown (line n holds the number n + 1) to where the drag began.
    std::string text = s.view.selectedText();
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(stoppedAt + 1)) << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), std::to_string(bottom + 3)) << text;
}

TEST(ViewSignals, ProgressReportsShowAThinBarAndTheBellFlashesOncePerBurst) {
    viewApplication();
    ManualExecutor executor;
    TerminalView view(executor, ViewSession::defaults(40, 10));
    view.show();
    int bells = 0;
    view.onBell = [&] { bells++; };
    auto feed = [&](std::string_view bytes) {
        view.dataReceived(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    const ProgressBar& bar = view.progressBar();
    EXPECT_FALSE(bar.isVisible());
    feed("\x1b]9;4;1;40\x1b\\");
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.value(), 40);
    EXPECT_EQ(bar.geometry().top(), 0);
    EXPECT_EQ(bar.geometry().height(), ProgressBar::height);
    EXPECT_EQ(bar.color(), view.palette().color(QPalette::Highlight));
    feed("\x1b]9;4;4\x1b\\");
    EXPECT_EQ(bar.value(), 40) << "a pause without a value keeps the last one";
    EXPECT_EQ(bar.color(), QColor(0xff, 0x95, 0x00));
    feed("\x1b]9;4;2;250\x1b\\");
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(bar.color(), QColor(0xff, 0x3b, 0x30));
    feed("\x1b]9;4;3\x1b\\");
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FALSE(bar.value());
    feed("\x1b]9;4;0\x1b\\");
    EXPECT_FALSE(bar.isVisible());

    feed("\a\a\a");
    EXPECT_EQ(view.visualBell().flashes(), 1);
    EXPECT_EQ(bells, 1);
    QTest::qWait(VisualBell::minimumIntervalMs + 50);
    feed("\a");
    EXPECT_EQ(view.visualBell().flashes(), 2);
    EXPECT_EQ(bells, 2);
}

TEST(ViewSignals, FocusChangesAreReportedToAProgramThatAskedForThem) {
    ViewSession s;
    ASSERT_TRUE(
        s.start("stty raw -echo; printf '\\033[?1004hready\\r\\n'; dd bs=1 count=6 2>/dev/null | od -An -c"));
    ASSERT_TRUE(s.waitForText("ready"));
    QTest::qWait(50);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&s.view, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&s.view, &in);
    ASSERT_TRUE(s.waitForEnd());
    EXPECT_NE(s.packedScreen().find("033[O033[I"), std::string::npos) << s.screen();
}

TEST(Paste, ALargePasteIsWrittenAsTheProgramReadsAndKeysWaitBehindIt) {
    ViewSession s;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korvid-paste-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const size_t size = 5u << 20; // more than the write queue holds
    ASSERT_TRUE(s.start("cd '" + dir.string() + "'; stty raw -echo; printf 'ready\\r\\n'; head -c " +
                        std::to_string(size + 1) + " > got; wc -c < got; tail -c 1 got; printf '\\r\\nend'"));
    ASSERT_TRUE(s.waitForText("ready"));
    // Sent whole, the paste would not fit the write queue and be dropped;
    // how much waits at first depends on how fast the program reads.
    s.view.paste(QString(qsizetype(size), QLatin1Char('x')));
    QTest::keyClicks(&s.view, "Y");
    ASSERT_TRUE(s.waitFor([&] { return s.ended; }, std::chrono::milliseconds(60000))) << s.screen();
    EXPECT_NE(s.packedScreen().find(std::to_string(size + 1) + "Yend"), std::string::npos)
        << "the key did not come last, or bytes were lost:\n"
        << s.screen();
    EXPECT_EQ(s.view.process().writeQueueStatistics().droppedBytes, 0u);
    std::filesystem::remove_all(dir);
}

TEST(Settings, ProgramsReadTheClipboardAndTheScreenOnlyWhenAllowed) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        TerminalViewOptions options = ViewSession::defaults(80, 10);
        options.allowClipboardRead = allowed;
        options.allowScreenChecksums = allowed;
        ViewSession s(options);
        QGuiApplication::clipboard()->setText(QStringLiteral("hi"));
        ASSERT_TRUE(s.start("stty raw -echo; printf 'ab\\033[1;1;1;1;1;2*y\\033]52;c;?\\033\\\\'; "
                            "timeout --foreground 2 dd bs=1 count=40 2>/dev/null | od -An -c; printf end"));
        ASSERT_TRUE(s.waitForText("end"));
        const std::string got = s.packedScreen();
        ASSERT_NE(got.find("033P1!~"), std::string::npos) << got;
        EXPECT_EQ(got.find("033P1!~0000") == std::string::npos, allowed) << got;
        EXPECT_EQ(got.find("52;c;aGk=") != std::string::npos, allowed) << got;
    }
}

TEST(InputMethod, ControlKeysDuringACompositionReachTheProgramAndTheCommitComesOnce) {
    ViewSession s;
    ASSERT_TRUE(s.start("stty raw -echo; printf 'ready'; dd bs=1 count=7 2>/dev/null | od -An -tx1"));
    ASSERT_TRUE(s.waitForText("ready"));
    auto compose = [&](const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) event.setCommitString(commit);
        QCoreApplication::sendEvent(&s.view, &event);
    };
    compose(QStringLiteral("\ud55c"), {});
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&s.view, Qt::Key_Left);
    // The input method then commits what it held.
    compose({}, QStringLiteral("\ud55c"));
    ASSERT_TRUE(s.waitForEnd());
    EXPECT_NE(s.packedScreen().find("031b5b44ed959c"), std::string::npos) << s.screen();
}

} // namespace

namespace {

// Korean typed through ibus with its Hangul engine, in the real window
// under an X server of its own: the syllable being composed shows at the
// cursor, the program gets each syllable once, and Control+C during a
// composition reaches it.
TEST(InputMethod, KoreanThroughARealInputMethodArrivesOnceAndControlCStillWorks) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korvid-hangul-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command = "bash '" KORVID_SOURCE_DIR
                                "/tests/Grelmark/View/data/hangul_input.sh' '" KORVID_BINARY_DIR
                                "/korvid/korvid' '" +
                                dir.string() + "' 2>'" + (dir / "session.log").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream logFile(dir / "session.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no input method session here: " << log;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    std::ifstream bytesFile(dir / "bytes");
    std::string bytes((std::istreambuf_iterator<char>(bytesFile)), std::istreambuf_iterator<char>());
    std::erase_if(bytes, [](char c) { return c == ' ' || c == '\n'; });
    // 한글 and the space, each once; then the held 한, which the input
    // method committed when Control+C came, and the Control+C itself.
    EXPECT_EQ(bytes, "ed959ceab88020ed959c03");

    // The composition was drawn over the cursor at the start of the second
    // row (five rows: a row is a fifth of the picture), and nowhere else on it.
    const QImage picture =
        QImage(QString::fromStdString((dir / "preedit.png").string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    const int h = picture.height() / 5;
    auto inked = [&](int x0, int x1) {
        int n = 0;
        for (int y = h; y < 2 * h; y++)
            for (int x = x0; x < x1; x++)
                n += qGray(picture.pixel(x, y)) > 100;
        return n;
    };
    EXPECT_GT(inked(0, h), 20);
    EXPECT_EQ(inked(2 * h, 6 * h), 0);
    fs::remove_all(dir);
}

} // namespace
