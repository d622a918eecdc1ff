// The workspace window driven like a person would: real login shells in
// real pseudo-terminals, keys sent to the focused terminal, commands through
// their keys.  Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise; with KORVID_TEST_SCREENSHOTS set to a folder it also writes a
// picture of the window there.

#include "korvid/App/AttentionWiring.h"
#include "korvid/App/SettingsWiring.h"
#include "korvid/App/WorkspaceController.h"
#include "korvid/App/XKeyboard.h"
#include "korvid/LogCapture.h"
#include "korvid/Model/Workspace/ShellEnvironment.h"
#include "korvid/TempDir.h"
#include "korvid/UI/AttentionList.h"
#include "korvid/UI/DropZoneOverlay.h"
#include "korvid/UI/FileViewerWidget.h"
#include "korvid/UI/MainWindow.h"
#include "korvid/UI/PaneGrabHandle.h"
#include "korvid/UI/SettingsWindow.h"
#include "korvid/UI/SidebarDivider.h"
#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/TabGroupView.h"
#include "korvid/UI/TerminalPane.h"
#include "korvid/UI/Translations.h"
#include "korvid/UI/WorkspaceSettingsSheet.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

// The viewer's highlighter engine and the font configuration library keep
// caches for the life of the process, and so does the session bus library
// the window system integration opens.
extern "C" const char* __lsan_default_suppressions() {
    // Each line names a library whose allocations LeakSanitizer does not report.
    return "leak:libjavascriptcoregtk-6.0.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace korvid {
namespace {

// Creates one QApplication for the whole test program before the first test and destroys it after
// the last. QApplication keeps references to argc and argv, so they are members that outlive app.
struct QtApplicationEnvironment : ::testing::Environment {
    void SetUp() override {
        // Offscreen when nothing is set, so the tests need no display. The layouts test needs
        // QT_QPA_PLATFORM=xcb set from outside.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        Translations::install(*app);
    }
    void TearDown() override { app.reset(); }
    int argc = 1;
    // argv must point at writable characters and end with a null pointer, hence the array instead
    // of a string literal.
    char name[24] = "korvid-workspace-tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

// Registered during static initialisation; gtest takes ownership. The pointers are kept only so
// the calls run.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
const auto* const logEnvironment = ::testing::AddGlobalTestEnvironment(new test::DiscardLogsEnvironment);

// Checks the condition first, so one already true returns at once. Otherwise it runs events for up
// to 20 ms and sleeps 5 ms per round, letting pty reads, timers and bus calls progress. Returns
// false once more than timeoutMs has passed with the condition still false.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 8000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void settle(int ms) {
    // The condition is never met, so this runs the event loop for about ms milliseconds and
    // returns false.
    waitFor([] { return false; }, ms);
}

// A missing file reads as empty. Waits on a file's content therefore also cover the file not
// existing yet.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Key presses as the window system delivers them, through the application.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    // Both the press and the release go through QApplication::sendEvent, so application-level
    // event filters see them as they would real keys.
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

void type(QWidget* target, const std::string& text) {
    for (char c : text) {
        if (c == '\r') {
            press(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            continue;
        }
        const QString s = QString(QChar(c));
        // Letters map to Key_A..Key_Z; e.g. 'c' gives 0x41 + 2 = 0x43. Other characters use their
        // upper-case code, which equals Qt's key for digits and punctuation; e.g. '1' gives 0x31,
        // Qt::Key_1.
        const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : QChar(c).toUpper().unicode();
        press(target, key, Qt::NoModifier, s);
    }
}

// Defaults to Ctrl+Shift, the window's chord modifiers. It carries no text, so nothing is typed if
// no shortcut takes the key.
void chord(QWidget* target, int key,
           Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier) {
    press(target, key, modifiers);
}

class WorkspaceWindow : public ::testing::Test {
protected:
    // Builds, but does not start, a controller with the temporary home, a fixed PATH and prompt,
    // the CPU renderer and no companion process. keepSession adds home/session.json, so a later
    // make with the same home restores it; resume turns on the auto-resume option.
    // extraEnvironment, traceDirectory and imeTraceFile are read here, so tests set them before
    // calling.
    std::unique_ptr<WorkspaceController> make(const std::string& shell = "/bin/sh", bool keepSession = false,
                                              bool resume = false) {
        WorkspaceController::Options options;
        options.home = home.path().string();
        options.shell = grelmark::LoginShell{shell, "-sh", options.home};
        // A short fixed prompt, so what the shell prints is predictable for the tests that count
        // bytes and columns.
        std::vector<std::string> inherited = {"HOME=" + options.home, "PATH=/usr/bin:/bin", "PS1=$ "};
        inherited.insert(inherited.end(), extraEnvironment.begin(), extraEnvironment.end());
        options.environment = ShellEnvironment::build(inherited, [](std::string_view) { return false; });
        options.ptyTraceDirectory = traceDirectory;
        options.imeTraceFile = imeTraceFile;
        options.renderer = grelmark::RendererChoice::cpu;
        options.defaultsFile = home / "defaults.json";
        options.companion.channel = Brand::Channel::dev;
        options.companion.home = home.path();
        options.companion.stateDir = home / "state";
        options.companion.displayName = "Korvid Dev";
        options.startCompanion = false;
        if (keepSession) options.sessionFile = home / "session.json";
        options.configFile = home / "config.toml";
        options.config.claudeAutoResume = resume;
        auto controller = std::make_unique<WorkspaceController>(std::move(options));
        // Replaces the dialog. Every question is recorded in asked and answered with answer as it
        // stands when asked, so a test can flip answer between commands.
        controller->confirm = [this](const QString& message, const QString&) {
            asked.push_back(message.toStdString());
            return answer;
        };
        return controller;
    }

    static TerminalPane* paneOf(const std::shared_ptr<PaneLeaf>& leaf) {
        return WorkspaceController::paneView(*leaf);
    }
    // The view of the focused leaf's pane; it assumes a focused terminal leaf exists.
    static QWidget* focusedView(WorkspaceController& c) { return &paneOf(c.focusedLeaf())->view(); }

    test::TempDir home;
    std::vector<std::string> asked;
    bool answer = true;
    // What the application's own environment adds for the shells.
    std::vector<std::string> extraEnvironment;
    std::string traceDirectory;
    std::string imeTraceFile;
};

TEST_F(WorkspaceWindow, ProjectsSplitsShellsTitlesAndExit) {
    auto dirA = home / "alpha";
    auto dirB = home / "beta";
    std::filesystem::create_directories(dirA);
    std::filesystem::create_directories(dirB);
    auto c = make();
    c->start();
    c->addProject(dirA.string());
    auto beta = c->addProject(dirB.string());
    ASSERT_EQ(c->projects().projects().size(), 3u); // the default one and two folders
    EXPECT_EQ(c->window().sidebar().marks().size(), 3u);
    ASSERT_TRUE(c->projects().isSelected(*beta));
    // Waits until the focused pane's shell is running; the chords below go to its view.
    ASSERT_TRUE(waitFor([&] { return c->focusedLeaf() && paneOf(c->focusedLeaf())->shellPid() > 0; }));

    // A new pane through its key, pressed on the focused terminal.
    chord(focusedView(*c), Qt::Key_D);
    auto tab = c->focusedTab();
    ASSERT_EQ(tab->panes().size(), 2u);
    auto first = tab->panes()[0];
    auto second = tab->panes()[1];
    EXPECT_EQ(c->focusedLeaf(), second);
    ASSERT_TRUE(waitFor([&] { return paneOf(first)->shellPid() > 0 && paneOf(second)->shellPid() > 0; }));
    EXPECT_NE(paneOf(first)->shellPid(), paneOf(second)->shellPid());
    // The pane without focus is dimmed, the focused one is not.
    EXPECT_TRUE(paneOf(first)->isDimmed());
    EXPECT_FALSE(paneOf(second)->isDimmed());

    // Typing reaches the shell, which runs in the project's folder.
    type(focusedView(*c), "echo typed > out.txt\r");
    // The relative path lands in dirB, which shows the shell started in the selected project's
    // folder.
    ASSERT_TRUE(waitFor([&] { return readFile(dirB / "out.txt") == "typed\n"; }));

    // The title a program sets becomes the tab's, shown as plain text.
    type(focusedView(*c), "printf '\\033]2;<b>osc</b> title\\007'\r");
    // The sequence is OSC 2, the window title, ended by BEL. The title keeps its markup characters
    // as text.
    ASSERT_TRUE(waitFor([&] { return tab->title() == "<b>osc</b> title"; }));
    auto* button = c->groupView(beta->focusedGroup()->id)->bar().buttonFor(tab->id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->shownTitle().toStdString(), "<b>osc</b> title");

    // The shell's exit closes its pane; the other one takes the focus.
    settle(int(TerminalPane::quickExit.count()) + 100);
    type(focusedView(*c), "exit\r");
    ASSERT_TRUE(waitFor([&] { return tab->panes().size() == 1; }));
    EXPECT_EQ(tab->panes()[0], first);
    EXPECT_EQ(c->focusedLeaf(), first);
    EXPECT_FALSE(paneOf(first)->isDimmed());
}

// /bin/false ends at once. The pane stays, showing a failure that names the shell, and the 1500 ms
// settle shows nothing restarts it. A shell path that does not exist gives a failure message too.
TEST_F(WorkspaceWindow, ShellThatEndsAtOnceKeepsItsPaneWithAMessage) {
    auto c = make("/bin/false");
    c->start();
    auto project = c->projects().selected();
    ASSERT_TRUE(waitFor([&] { return !paneOf(c->focusedLeaf())->failure().isEmpty(); }));
    settle(1500);
    // Still one tab with its one pane: nothing was started again.
    ASSERT_EQ(project->allTabs().size(), 1u);
    EXPECT_EQ(project->allTabs()[0]->panes().size(), 1u);
    EXPECT_NE(paneOf(c->focusedLeaf())->failure().indexOf(QStringLiteral("/bin/false")), -1);

    auto missing = make((home / "no-such-shell").string());
    missing->start();
    ASSERT_TRUE(waitFor([&] { return !paneOf(missing->focusedLeaf())->failure().isEmpty(); }));
}

TEST_F(WorkspaceWindow, ShortcutsReachTheWindowFromAFocusedTerminal) {
    auto c = make();
    c->start();
    auto project = c->projects().selected();
    auto group = project->focusedGroup();
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));

    // Runs synchronously: the tab count is checked right after the chord with no wait.
    chord(focusedView(*c), Qt::Key_T); // new tab
    ASSERT_EQ(group->tabs.count(), 2u);
    EXPECT_EQ(group->tabs.selectedID(), group->tabs.tabs()[1]->id);
    chord(focusedView(*c), Qt::Key_1); // tab 1 by position
    EXPECT_EQ(group->tabs.selectedID(), group->tabs.tabs()[0]->id);
    // Shift+Ctrl+Alt+] as a US layout reports it: the brace.
    chord(focusedView(*c), Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(group->tabs.selectedID(), group->tabs.tabs()[1]->id);

    // Splits the window into a second group of tabs, not the tab into panes.
    chord(focusedView(*c), Qt::Key_Backslash); // split the window into groups
    EXPECT_EQ(project->groups.leaves().size(), 2u);
    chord(focusedView(*c), Qt::Key_B); // compact rail
    EXPECT_EQ(c->window().sidebar().mode(), SidebarMode::compact);
    EXPECT_EQ(c->window().sidebar().width(), SidebarWidget::compactWidth);
    chord(focusedView(*c), Qt::Key_P); // find file: the full sidebar again
    EXPECT_EQ(c->window().sidebar().mode(), SidebarMode::full);

    // Plain Ctrl+letters belong to the program.
    const auto tabs = group->tabs.count();
    // Ctrl+T without Shift, carrying control character 20 as its text. It reaches the terminal
    // instead of the window, so no tab is added.
    press(focusedView(*c), Qt::Key_T, Qt::ControlModifier, QString(QChar(20)));
    EXPECT_EQ(group->tabs.count(), tabs);
}

// Keys typed one at a time, each after the echo of the one before, and a
// Return waits for the next prompt: so every key's place in the trace is
// known exactly.
void typeInStep(grelmark::TerminalView& view, const std::string& text, int promptColumn) {
    auto cursor = [&] { return view.terminal().getCursorLocation(); };
    for (char c : text) {
        const auto before = cursor();
        type(&view, std::string(1, c));
        if (c != '\r') {
            ASSERT_TRUE(waitFor([&] { return cursor() != before; })) << c;
            continue;
        }
        auto last = cursor();
        int still = 0;
        ASSERT_TRUE(waitFor([&] {
            const auto now = cursor();
            // The count resets whenever the cursor moves, is off the prompt column, or is still on
            // the starting row.
            still = now == last && now.first == promptColumn && now.second != before.second ? still + 1 : 0;
            last = now;
            return still >= 10;
        }));
    }
}

TEST_F(WorkspaceWindow, ByteTracesRecordTheSessionPrivatelyAndStayOutOfTheShell) {
    const auto traces = home / "traces";
    traceDirectory = traces.string();
    imeTraceFile = (home / "ime.log").string();
    // The same settings are also placed in the shells' inherited environment, as when set for the
    // application itself. Below, env's output must not show them.
    extraEnvironment = {"KORVID_PTY_TRACE=" + traceDirectory, "KORVID_IME_TRACE=" + imeTraceFile};
    auto c = make();
    c->start();
    auto* pane = paneOf(c->focusedLeaf());
    ASSERT_TRUE(waitFor([&] { return pane->shellPid() > 0; }));
    auto& view = pane->view();
    bool prompted = false;
    // Waits for the first prompt so its width can be measured before any key is sent.
    pane->whenPromptDrawn([&] { prompted = true; });
    ASSERT_TRUE(waitFor([&] { return prompted; }));
    // The cursor column after the first prompt. The .in trace holds these prompt bytes before the
    // first echo, so the echo's offset must equal this value.
    const int promptColumn = view.terminal().getCursorLocation().first;
    typeInStep(view, "echo hi\r", promptColumn);
    typeInStep(view, "env\r", promptColumn);
    // "exit" goes through typeInStep, but its Return is sent plainly, since waiting for a prompt
    // that never comes would time out.
    typeInStep(view, "exit", promptColumn);
    type(&view, "\r"); // the shell ends: no prompt follows

    const auto in = traces / "pane-01.in";
    const auto marks = traces / "pane-01.marks";
    // Done when the trace holds exit's echo and the marks hold three Return sends, one each for
    // echo, env and exit.
    ASSERT_TRUE(waitFor([&] {
        const std::string text = readFile(marks);
        std::size_t returns = 0;
        // Each search starts one past the last match, so a match is never counted twice.
        for (auto at = text.find("send \\x0d"); at != std::string::npos; at = text.find("send \\x0d", at + 1))
            ++returns;
        return readFile(in).find("exit\r\n") != std::string::npos && returns == 3;
    })) << readFile(in);
    const std::string bytes = readFile(in);
    // What the terminal showed, byte for byte: each echo, then the output.
    const auto echo = bytes.find("echo hi\r\nhi\r\n");
    ASSERT_NE(echo, std::string::npos) << bytes;
    // The first echo starts right after the prompt bytes, so its offset equals the prompt's width.
    EXPECT_EQ(echo, std::size_t(promptColumn));
    const auto env = bytes.find("env\r\n", echo);
    const auto exit = bytes.find("exit\r\n", env);
    ASSERT_NE(exit, std::string::npos) << bytes;
    // "exit\r\n" is 6 bytes and nothing follows it: the shell wrote nothing after its last echo.
    EXPECT_EQ(bytes.size(), exit + 6);
    // Everything from env's echo up to exit's echo: env's output plus the prompt after it, which
    // does not affect the finds below.
    const std::string environment = bytes.substr(env, exit - env);
    EXPECT_NE(environment.find("COLORTERM=truecolor"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("KORVID_PTY_TRACE"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("KORVID_IME_TRACE"), std::string::npos) << environment;

    // Every key as it was sent, at the offset where its echo begins; the
    // sizes the pane was given come first and between.
    std::string expected;
    // Builds the expected marks for one typed line: an offset, a tab, "send ", then the key, with
    // Return written as \x0d. E.g. with echo at 2, "echo hi\r" gives offsets 2 to 9, the last
    // being "9\tsend \x0d".
    auto keys = [&](std::size_t at, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            expected += std::to_string(at + i) + "\tsend " +
                        (text[i] == '\r' ? std::string("\\x0d") : std::string(1, text[i])) + "\n";
    };
    keys(echo, "echo hi\r");
    keys(env, "env\r");
    keys(exit, "exit\r");
    std::string sends;
    std::istringstream lines(readFile(marks));
    bool first = true;
    // The increment clears first after every line, so only the very first line is treated as the
    // starting size.
    for (std::string line; std::getline(lines, line); first = false) {
        if (line.find("\tresize ") != std::string::npos) {
            // The first line must be a resize at offset 0; later resizes may come anywhere and are
            // left out of the comparison.
            EXPECT_TRUE(!first || line.rfind("0\tresize ", 0) == 0) << line;
            continue;
        }
        // Reached only for send lines, so a first line that is not a resize fails here.
        EXPECT_FALSE(first) << "the first mark is the starting size: " << line;
        sends += line + "\n";
    }
    EXPECT_EQ(sends, expected);

    // The key trace saw the same keys and what they sent.
    const std::string keyTrace = readFile(imeTraceFile);
    // The key trace writes sent bytes in hex: 0d is Return, 65 is 'e'.
    EXPECT_NE(keyTrace.find("\tkey code="), std::string::npos) << keyTrace;
    EXPECT_NE(keyTrace.find("\tsend 0d\n"), std::string::npos) << keyTrace;
    EXPECT_NE(keyTrace.find("\tsend 65\n"), std::string::npos) << keyTrace; // the e of echo

    namespace fs = std::filesystem;
    // The trace folder is owner-only (rwx) and each trace file owner read-write, so other users
    // cannot read what was typed.
    EXPECT_EQ(fs::status(traces).permissions(), fs::perms::owner_all);
    for (const auto& file : {in, marks, std::filesystem::path(imeTraceFile)})
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// The X key symbol of the key a chord names (its US place).
unsigned long keysymOf(Qt::Key key) {
    switch (key) {
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    default: return key >= Qt::Key_A && key <= Qt::Key_Z ? key - Qt::Key_A + 'a' : (unsigned long)key;
    }
}

// Every shortcut of the table pressed once by its place on the keyboard,
// with a terminal focused, on a US, a Korean, a Russian and a German
// layout: each command runs once and no key reaches a shell.  Needs an X
// server (the "layouts_on_x" test runs it under one of its own).
TEST_F(WorkspaceWindow, ShortcutsByPlaceOnUsKoreanAndOtherLayouts) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb";
    auto keyboard = test::XKeyboard::open();
    if (!keyboard || !keyboard->setLayout("us")) GTEST_SKIP() << "no X test extension or no setxkbmap";
    settle(200);
    // Keycodes are looked up once, on the US layout, with the modifiers first and the key last.
    // Later layouts press these same physical places, which there produce other symbols.
    std::map<Command, std::vector<unsigned>> keys;
    const auto control = keyboard->keycodeOf(0xffe3), shift = keyboard->keycodeOf(0xffe1),
               alt = keyboard->keycodeOf(0xffe9);
    ASSERT_TRUE(control && shift && alt);
    for (const auto& binding : ShortcutTable::bindings()) {
        // Bindings without a chord have no keys to press and get no entry in keys.
        if (!binding.chord) continue;
        std::vector<unsigned> codes;
        if (binding.chord->modifiers & Qt::ControlModifier) codes.push_back(*control);
        if (binding.chord->modifiers & Qt::ShiftModifier) codes.push_back(*shift);
        if (binding.chord->modifiers & Qt::AltModifier) codes.push_back(*alt);
        auto code = keyboard->keycodeOf(keysymOf(binding.chord->key));
        ASSERT_TRUE(code) << binding.titleKey;
        codes.push_back(*code);
        keys[binding.command] = codes;
    }

    const auto traces = home / "traces";
    traceDirectory = traces.string();
    auto c = make();
    std::vector<Command> ran;
    QObject::connect(c.get(), &WorkspaceController::commandRan,
                     [&](Command command) { ran.push_back(command); });
    c->start();
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
    // Dialogs and lists the commands open are dismissed as a person would.
    QTimer dismiss;
    dismiss.setInterval(50);
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto* modal = QApplication::activeModalWidget()) press(modal, Qt::Key_Escape, Qt::NoModifier);
        if (auto* popup = QApplication::activePopupWidget()) popup->close();
    });
    dismiss.start();
    // Closes other visible top-level windows except menus, raises and activates the main window,
    // and focuses the focused pane's view. Returns false if the window is not active with a
    // terminal view focused within the wait.
    auto focusTerminal = [&] {
        for (auto* top : QApplication::topLevelWidgets())
            if (top != &c->window() && top->isVisible() && top->isWindow() && !top->inherits("QMenu"))
                top->close();
        c->window().raise();
        c->window().activateWindow();
        if (auto leaf = c->focusedLeaf()) paneOf(leaf)->view().setFocus();
        return waitFor([&] {
            return c->window().isActiveWindow() &&
                   dynamic_cast<grelmark::TerminalView*>(QApplication::focusWidget()) != nullptr;
        });
    };
    for (const char* layout : {"us", "kr", "ru", "de"}) {
        ASSERT_TRUE(keyboard->setLayout(layout)) << layout;
        settle(300);
        for (const auto& binding : ShortcutTable::bindings()) {
            // Quit is skipped here because it would close the window; it is pressed last, after
            // the layout loop.
            if (!binding.chord || binding.command == Command::quit) continue;
            ASSERT_TRUE(focusTerminal()) << layout << ": " << binding.titleKey;
            ran.clear();
            // Each chord must run its own command exactly once. The extra 30 ms catches a second
            // run or a different command following.
            keyboard->chord(keys[binding.command]);
            EXPECT_TRUE(waitFor([&] { return !ran.empty(); }, 3000)) << layout << ": " << binding.titleKey;
            settle(30);
            EXPECT_EQ(ran, std::vector<Command>{binding.command}) << layout << ": " << binding.titleKey;
        }
    }

    // Not one of those keys reached a shell.
    settle(300);
    int traced = 0;
    // Every pane the commands opened writes a .marks file. A send line in any of them would mean a
    // chord reached a shell; more than four files shows panes were actually opened.
    for (const auto& entry : std::filesystem::directory_iterator(traces)) {
        if (entry.path().extension() != ".marks") continue;
        ++traced;
        std::istringstream lines(readFile(entry.path()));
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.find("\tsend "), std::string::npos) << entry.path().filename() << ": " << line;
    }
    EXPECT_GT(traced, 4);

    // While the input method composes, the chord is the view's, here too.
    ASSERT_TRUE(focusTerminal());
    auto* view = dynamic_cast<grelmark::TerminalView*>(QApplication::focusWidget());
    // A preedit string with no attributes puts the view into composition, as an input method
    // would.
    QInputMethodEvent preedit(QStringLiteral("하"), {});
    QApplication::sendEvent(view, &preedit);
    ASSERT_TRUE(view->isComposing());
    ran.clear();
    keyboard->chord(keys[Command::newTab]);
    settle(300);
    EXPECT_TRUE(ran.empty());
    // Committing ends the composition before the quit chord is pressed.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("한"));
    QApplication::sendEvent(view, &commit);

    ASSERT_TRUE(focusTerminal());
    ran.clear();
    // The quit question is answered yes, so the window closes.
    answer = true;
    keyboard->chord(keys[Command::quit]);
    EXPECT_TRUE(waitFor([&] { return !c->window().isVisible(); }));
    EXPECT_EQ(ran, std::vector<Command>{Command::quit});
    // Restores US for whatever runs on the same X server afterwards.
    keyboard->setLayout("us");
}

TEST_F(WorkspaceWindow, ClosingARunningProgramAsksFirst) {
    auto c = make();
    c->start();
    auto project = c->projects().selected();
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
    c->run(Command::splitRight);
    auto tab = c->focusedTab();
    auto busy = c->focusedLeaf();
    ASSERT_TRUE(waitFor([&] { return paneOf(busy)->shellPid() > 0; }));
    // A shell at its prompt is not busy; sleep 60 makes the pane busy.
    EXPECT_FALSE(paneOf(busy)->isBusy());
    type(focusedView(*c), "sleep 60\r");
    ASSERT_TRUE(waitFor([&] { return paneOf(busy)->isBusy(); }));

    // A no leaves both panes. The quit request is then refused the same way, asking a second time.
    answer = false;
    c->run(Command::closePane);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(tab->panes().size(), 2u);
    EXPECT_FALSE(c->requestQuit());
    EXPECT_EQ(asked.size(), 2u);

    answer = true;
    c->run(Command::closePane);
    EXPECT_EQ(tab->panes().size(), 1u);
    // The idle shell left closes without a question, and the last tab is
    // replaced by a new one.
    const auto before = tab->id;
    asked.clear();
    ASSERT_TRUE(waitFor([&] { return !paneOf(c->focusedLeaf())->isBusy(); }));
    // An idle pane closes without a question. Closing the only pane of the only tab gives a fresh
    // tab with a new id.
    c->run(Command::closePane);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(project->allTabs().size(), 1u);
    EXPECT_NE(project->allTabs()[0]->id, before);
}

TEST_F(WorkspaceWindow, EscapeCancelsTheConfirmation) {
    auto c = make();
    c->start();
    bool sawDialog = false;
    // The timer fires inside the dialog's own event loop and presses Escape on the box. A false
    // result together with sawDialog shows that Escape cancels.
    QTimer::singleShot(200, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        sawDialog = box != nullptr;
        if (box) press(box, Qt::Key_Escape, Qt::NoModifier);
    });
    EXPECT_FALSE(WorkspaceController::confirmWithDialog(&c->window(), QStringLiteral("끝낼까요?"),
                                                        QStringLiteral("<b>not bold</b>")));
    EXPECT_TRUE(sawDialog);
}

TEST_F(WorkspaceWindow, RenamesAreTrimmedAndBlankNamesRefused) {
    auto c = make();
    c->start();
    auto tab = c->focusedTab();
    auto& bar = c->groupView(c->projects().selected()->focusedGroup()->id)->bar();
    // Return commits the trimmed name; a name of spaces only leaves the previous custom title in
    // place.
    bar.beginRename(tab->id);
    auto* field = bar.buttonFor(tab->id)->renameField();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("  build  "));
    press(field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(tab->customTitle(), std::optional<std::string>("build"));
    bar.beginRename(tab->id);
    bar.buttonFor(tab->id)->renameField()->setText(QStringLiteral("   "));
    press(bar.buttonFor(tab->id)->renameField(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(tab->customTitle(), std::optional<std::string>("build"));
}

TEST_F(WorkspaceWindow, ViewerTabsAndAttentionMarks) {
    auto dir = home / "docs";
    test::writeFile(dir / "README.md", "# Notes\n\nSome *text*.\n");
    auto c = make();
    c->start();
    auto project = c->addProject(dir.string());
    auto terminalTab = c->focusedTab();
    auto leaf = c->focusedLeaf();
    c->openViewer((dir / "README.md").string());
    auto group = project->focusedGroup();
    ASSERT_EQ(group->tabs.count(), 2u);
    auto viewerTab = group->tabs.selected();
    ASSERT_TRUE(viewerTab->isViewer());
    EXPECT_NE(c->viewer(viewerTab->id), nullptr);
    // Opening the same file again adds no tab.
    c->openViewer((dir / "README.md").string());
    EXPECT_EQ(group->tabs.count(), 2u);

    // A mark on a pane of a background tab shows on the tab and the project.
    c->companion().attention.mark(leaf->id, AttentionKind::waiting);
    auto* bar = &c->groupView(group->id)->bar();
    EXPECT_EQ(bar->buttonFor(terminalTab->id)->attention(), AttentionKind::waiting);
    EXPECT_EQ(bar->buttonFor(viewerTab->id)->attention(), std::nullopt);
    bool outlined = false;
    for (auto* mark : c->window().sidebar().marks())
        if (mark->project() == project) outlined = mark->attention() == AttentionKind::waiting;
    EXPECT_TRUE(outlined);
    // The title's count is 1, the number of marked panes at this point.
    EXPECT_TRUE(c->window().windowTitle().startsWith(QStringLiteral("(1)")));

    // The attention key lists the pane that waits over one that is done;
    // Enter brings it forward from wherever the user is.
    auto elsewhere = c->addProject((home / "elsewhere").string());
    // The newly added project's pane is marked done. selectNext then moves away, so the jump below
    // must switch projects.
    c->companion().attention.mark(c->focusedLeaf()->id, AttentionKind::done);
    c->projects().selectNext();
    ASSERT_NE(c->projects().selected(), project);
    chord(&c->window(), Qt::Key_J);
    ASSERT_NE(c->attention().list(), nullptr);
    ASSERT_EQ(c->attention().list()->shownPanes().size(), 2u);
    EXPECT_EQ(c->attention().list()->shownPanes().front(), leaf->id);
    // Return on the rows acts on the first row, the waiting pane.
    press(c->attention().list()->rows(), Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(c->projects().selected(), project);
    EXPECT_EQ(c->focusedTab(), terminalTab);
    EXPECT_EQ(c->focusedLeaf(), leaf);
    (void)elsewhere;
}

TEST_F(WorkspaceWindow, TheWorkspaceComesBackAndAgentSessionsResumeAfterThePrompt) {
    auto dir = home / "proj";
    std::filesystem::create_directories(dir / "sub");
    // A stand-in for the agent that records how it was started.
    test::writeFile(home / "bin" / "claude", "#!/bin/sh\necho \"$@\" > \"$HOME/resumed.txt\"\n");
    std::filesystem::permissions(home / "bin" / "claude", std::filesystem::perms::owner_all);
    // The login shell sets PATH from the system profile, then the user's.
    test::writeFile(home / ".profile", "PATH=\"$HOME/bin:$PATH\"\n");
    {
        // keepSession saves to home/session.json; the scope's end destroys this controller before
        // the second one reads the file.
        auto c = make("/bin/sh", true);
        c->start();
        auto project = c->addProject(dir.string());
        c->run(Command::splitDown);
        ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
        type(focusedView(*c), "cd sub\r");
        // Records an agent session id for the split pane. The restored pane must carry the same
        // id, and the recorded command must be started with it.
        c->companion().ledger.observe(c->focusedLeaf()->id, "0d8f6c1e-5a8b-4a57-9d0e-2c3f6b7a8e91");
        c->focusedTab()->setCustomTitle("work");
        // Lets cd take effect before saving, since the save records the shell's current folder.
        settle(300);
        c->saveSessionNow();
    }
    ASSERT_TRUE(std::filesystem::exists(home / "session.json"));
    // The same home with resume on: the restore reads session.json and resumes the recorded
    // session.
    auto c = make("/bin/sh", true, true);
    c->start();
    auto project = c->projects().selected();
    // The default project and proj.
    ASSERT_EQ(c->projects().projects().size(), 2u);
    ASSERT_EQ(project->directory, dir.string());
    auto tab = c->focusedTab();
    EXPECT_EQ(tab->customTitle(), std::optional<std::string>("work"));
    ASSERT_EQ(tab->panes().size(), 2u);
    // The second pane is the split one that ran cd sub and was given the session id.
    auto resumed = tab->panes()[1];
    EXPECT_EQ(c->companion().ledger.sessionID(resumed->id), "0d8f6c1e-5a8b-4a57-9d0e-2c3f6b7a8e91");
    ASSERT_TRUE(waitFor(
        [&] { return readFile(home / "resumed.txt") == "--resume 0d8f6c1e-5a8b-4a57-9d0e-2c3f6b7a8e91\n"; }));
    // The pane came back in the folder its shell was in.
    auto cwd = std::filesystem::read_symlink("/proc/" + std::to_string(paneOf(resumed)->shellPid()) + "/cwd");
    EXPECT_EQ(cwd, dir / "sub");
}

TEST_F(WorkspaceWindow, RestoredPanesOutOfViewStartAfterTheShownOnesAndKeepTheirFolders) {
    auto dir = home / "proj";
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    // The agent's stand-in, for the session of a pane never shown.
    test::writeFile(home / "bin" / "claude", "#!/bin/sh\necho \"$@\" > \"$HOME/resumed.txt\"\n");
    std::filesystem::permissions(home / "bin" / "claude", std::filesystem::perms::owner_all);
    test::writeFile(home / ".profile", "PATH=\"$HOME/bin:$PATH\"\n");
    {
        auto c = make("/bin/sh", true);
        c->start();
        c->addProject(dir.string());
        ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
        // Saved only once each shell is in its folder.
        auto cdInto = [&](const std::string& name) {
            auto* pane = paneOf(c->focusedLeaf());
            type(&pane->view(), "cd " + name + "\r");
            return waitFor([&] {
                std::error_code error;
                return std::filesystem::read_symlink("/proc/" + std::to_string(pane->shellPid()) + "/cwd",
                                                     error) == dir / name;
            });
        };
        ASSERT_TRUE(cdInto("a"));
        c->run(Command::newTab);
        ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
        ASSERT_TRUE(cdInto("b"));
        // The default project's only pane; this session never shows it.
        auto general = c->projects().projects().front()->allTabs().front()->panes().front();
        c->companion().ledger.observe(general->id, "5e167d71-7b00-4af6-a26d-139db6b47a27");
        // Back to the first tab, so the saved selection is the tab in folder a.
        c->run(Command::previousTab);
        c->saveSessionNow();
    }
    auto c = make("/bin/sh", true, true);
    c->start();
    auto project = c->projects().selected();
    auto tabs = project->allTabs();
    ASSERT_EQ(tabs.size(), 2u);
    auto* shown = paneOf(tabs[0]->panes().front());
    auto* hidden = paneOf(tabs[1]->panes().front());
    // Only the selected tab's pane starts on restore; the other tab's pane waits.
    EXPECT_TRUE(shown->hasStarted());
    EXPECT_FALSE(hidden->hasStarted());
    // A save before its shell runs keeps the folder it is to start in.
    c->saveSessionNow();
    // The unstarted pane still saves dir/b, the folder it is to start in.
    EXPECT_NE(readFile(home / "session.json").find("\"" + (dir / "b").string() + "\""), std::string::npos);
    // Shown before its turn, it starts at once.
    c->run(Command::nextTab);
    EXPECT_TRUE(hidden->hasStarted());
    ASSERT_TRUE(waitFor([&] { return hidden->shellPid() > 0; }));
    // The child changes folder after the fork: wait for it.
    auto cwd = [&] {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(hidden->shellPid()) + "/cwd", error);
    };
    EXPECT_TRUE(waitFor([&] { return cwd() == dir / "b"; })) << cwd();
    // The other project's pane, never shown, starts too, and its agent
    // session resumes once its prompt is drawn.
    auto other = c->projects().projects().front();
    ASSERT_NE(other, project);
    auto* never = paneOf(other->allTabs().front()->panes().front());
    ASSERT_TRUE(waitFor([&] { return never->shellPid() > 0; }));
    ASSERT_TRUE(waitFor(
        [&] { return readFile(home / "resumed.txt") == "--resume 5e167d71-7b00-4af6-a26d-139db6b47a27\n"; }));
}

TEST_F(WorkspaceWindow, EveryMenuCommandRunsOnceOnSplitsAndViewers) {
    auto dir = home / "menus";
    test::writeFile(dir / "notes.md", "# Notes\n");
    auto c = make();
    c->start();
    c->addProject((home / "other").string());
    auto project = c->addProject(dir.string());
    c->run(Command::splitRight);
    c->run(Command::splitGroupDown);
    c->openViewer((dir / "notes.md").string());
    // The viewer tab may leave no focused terminal leaf, so a null leaf also ends the wait.
    ASSERT_TRUE(
        waitFor([&] { return c->focusedLeaf() == nullptr || paneOf(c->focusedLeaf())->shellPid() > 0; }));
    // Dialogs the commands open are dismissed the way a person would.
    QTimer dismiss;
    dismiss.setInterval(50);
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto* modal = QApplication::activeModalWidget()) press(modal, Qt::Key_Escape, Qt::NoModifier);
    });
    dismiss.start();
    // Taken before the loop to check that the font commands together leave the size unchanged.
    const double fontSize = c->config().fontSize;
    int ran = 0;
    for (const auto& binding : ShortcutTable::bindings()) {
        if (binding.command == Command::quit) continue;
        auto* action = c->window().action(binding.command);
        // Without the develop menu, testNotification has no action.
        if (binding.command == Command::testNotification) {
            EXPECT_EQ(action, nullptr) << "the develop menu is off here";
            continue;
        }
        ASSERT_NE(action, nullptr) << binding.titleKey;
        // The text begins with the translated title; one beginning with "menu." would be an
        // untranslated key.
        EXPECT_TRUE(action->text().startsWith(ShortcutTable::title(binding.command))) << binding.titleKey;
        EXPECT_FALSE(action->text().startsWith(QLatin1String("menu."))) << binding.titleKey;
        // Each command is triggered in table order on the same window, so a command that breaks
        // state affects all later ones.
        action->trigger();
        settle(20);
        ++ran;
    }
    // More than 30 actions were triggered.
    EXPECT_GT(ran, 30);
    EXPECT_EQ(c->config().fontSize, fontSize); // larger, smaller, original size
    // Still a working window: the selected project shows its groups.
    ASSERT_NE(c->projects().selected(), nullptr);
    EXPECT_NE(c->window().workAreaContent(), nullptr);
    answer = true;
    c->window().action(Command::quit)->trigger();
    // Quit with the answer yes closes the window at once, with no wait.
    EXPECT_FALSE(c->window().isVisible());
    (void)project;
}

TEST_F(WorkspaceWindow, SettingsApplyLiveToEveryPane) {
    auto c = make();
    c->start();
    c->run(Command::splitRight);
    const auto tab = c->focusedTab();
    ASSERT_EQ(tab->panes().size(), 2u);
    EXPECT_FALSE(c->window().action(Command::checkForUpdates)->isEnabled()) << "this build has no feed";

    c->run(Command::openSettings);
    auto* settings = c->settings().window();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());

    // Applies to both open panes immediately and is written to config.toml.
    settings->fontSize()->setValue(17);
    for (const auto& leaf : tab->panes())
        EXPECT_EQ(paneOf(leaf)->view().font().pointSize(), 17);
    EXPECT_NE(readFile(home / "config.toml").find("17"), std::string::npos);

    // What programs may read back follows the switches, in open panes and new ones.
    QGuiApplication::clipboard()->setText(QStringLiteral("secret"));
    auto& first = paneOf(tab->panes()[0])->view();
    // Off at first, a program's clipboard read gets nothing. Switched on, both the open pane and a
    // new one return a value.
    EXPECT_EQ(first.clipboardRead(first.terminal()), std::nullopt);
    settings->clipboardRead()->click();
    EXPECT_TRUE(first.clipboardRead(first.terminal()).has_value());
    EXPECT_NE(readFile(home / "config.toml").find("clipboard-read"), std::string::npos);
    c->run(Command::newTab);
    auto& fresh = paneOf(c->focusedLeaf())->view();
    EXPECT_TRUE(fresh.clipboardRead(fresh.terminal()).has_value());
    EXPECT_EQ(fresh.font().pointSize(), 17);

    // The notification switch is the companion's.
    ASSERT_FALSE(c->companion().notifications.isEnabled());
    // The settings switch flips the companion's notification setting directly.
    settings->notifications()->click();
    EXPECT_TRUE(c->companion().notifications.isEnabled());
    settings->close();
}

TEST_F(WorkspaceWindow, AttentionListJumpsToThePaneAndTheTitleCountsWaiting) {
    auto c = make();
    c->start();
    auto waiting = c->focusedLeaf();
    auto waitingTab = c->focusedTab();
    c->run(Command::newTab);
    ASSERT_NE(c->focusedTab(), waitingTab);
    // As the companion reports an agent's question for the background pane.
    c->companion().notifications.onAttentionMessage(waiting->id, AttentionKind::waiting,
                                                    "Claude needs your permission to use Bash");
    EXPECT_TRUE(c->window().windowTitle().startsWith(QStringLiteral("(1) ")));

    chord(focusedView(*c), Qt::Key_J);
    auto* list = c->attention().list();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->shownPanes(), std::vector<Uuid>{waiting->id});
    bool shown = false;
    // The message may sit in any column, so every column of the first row is searched.
    for (int column = 0; column < list->rows()->columnCount(); ++column)
        shown |= list->rows()->topLevelItem(0)->text(column).contains(QStringLiteral("permission"));
    EXPECT_TRUE(shown);

    // Return jumps to the pane, clears its mark, drops the count from the title and hides the
    // list.
    press(list->rows(), Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(waitFor([&] { return c->focusedTab() == waitingTab; }));
    EXPECT_EQ(c->focusedLeaf(), waiting);
    EXPECT_EQ(c->companion().attention.kind({waiting->id}), std::nullopt);
    EXPECT_FALSE(c->window().windowTitle().startsWith(QStringLiteral("(")));
    EXPECT_FALSE(list->isVisible());
}

TEST_F(WorkspaceWindow, WindowShortcutsWaitWhileTheInputMethodComposes) {
    auto c = make();
    c->start();
    auto group = c->projects().selected()->focusedGroup();
    auto& view = paneOf(c->focusedLeaf())->view();
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
    const auto out = home / "typed.txt";
    // The shell reads one line into x and writes it, without a newline, to typed.txt. The "x"
    // typed next gives Ctrl+U something to erase, so only the committed character remains.
    type(&view, "read x; printf %s \"$x\" > " + out.string() + "\r");
    type(&view, "x");

    QInputMethodEvent preedit(QStringLiteral("하"), {});
    QApplication::sendEvent(&view, &preedit);
    ASSERT_TRUE(view.isComposing());
    const auto tabs = group->tabs.count();
    chord(&view, Qt::Key_T); // the window's new-tab chord is the view's now
    EXPECT_EQ(group->tabs.count(), tabs);
    // A control key during the composition reaches the program: the line is erased.
    press(&view, Qt::Key_U, Qt::ControlModifier, QString(QChar(0x15)));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("한"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_FALSE(view.isComposing());
    press(&view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    ASSERT_TRUE(waitFor([&] { return readFile(out) == "한"; })) << readFile(out);

    chord(&view, Qt::Key_T);
    // After the commit, the same chord opens a tab again.
    EXPECT_EQ(group->tabs.count(), tabs + 1);
}

// A drop as the window system delivers it: enter, then drop.
bool drop(QWidget* target, QMimeData& data) {
    // Drops at the target's centre. If the enter event is refused, no drop is sent and the result
    // is false.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

TEST_F(WorkspaceWindow, DropsOnPanesAndOnTheSidebar) {
    auto dir = home / "drops";
    std::filesystem::create_directories(dir / "folder");
    auto c = make();
    c->start();
    auto project = c->addProject(dir.string());
    auto* pane = paneOf(c->focusedLeaf());
    ASSERT_TRUE(waitFor([&] { return pane->shellPid() > 0; }));

    QMimeData text;
    // The text is typed into the shell; its newline makes the command run.
    text.setText(QStringLiteral("echo dropped > dropped.txt\n"));
    EXPECT_TRUE(drop(pane, text));
    ASSERT_TRUE(waitFor([&] { return readFile(dir / "dropped.txt") == "dropped\n"; }));

    // A plugged-in conversion decides what is typed.
    QMimeData files;
    // The file with this name is never created; only what the conversion returns matters.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "a b;rm x").string()))});
    // The original conversion is kept and restored later. While pasteText is null, the pane
    // refuses file drops.
    auto quoting = c->pasteText;
    c->pasteText = [](const QMimeData& data) -> std::optional<QString> {
        if (!data.hasUrls()) return std::nullopt;
        return QStringLiteral("echo converted > converted.txt\n");
    };
    EXPECT_TRUE(drop(pane, files));
    ASSERT_TRUE(waitFor([&] { return readFile(dir / "converted.txt") == "converted\n"; }));
    c->pasteText = nullptr;
    EXPECT_FALSE(drop(pane, files));
    c->pasteText = quoting;

    // A folder dropped on the sidebar becomes a project.
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "folder").string()))});
    const auto before = c->projects().projects().size();
    // A folder dropped on the sidebar adds a project named after the folder and selects it.
    EXPECT_TRUE(drop(&c->window().sidebar(), folder));
    ASSERT_EQ(c->projects().projects().size(), before + 1);
    EXPECT_EQ(c->projects().selected()->name(), "folder");
    (void)project;
}

TEST_F(WorkspaceWindow, DroppedFileNamesReachTheShellAsTheExactNames) {
    auto dir = home / "names";
    // Each name has characters the shell treats specially: spaces, quotes, a backslash, a newline,
    // a combining accent, a command substitution and a leading dash.
    const std::vector<std::string> names = {
        "with space", "paren (1)",    "it's",           "back\\slash",
        "new\nline",  "cafe\xcc\x81", "$(touch pwned)", "-dash",
    };
    for (const auto& name : names)
        test::writeFile(dir / name, "x");
    // bash here, unlike the other tests, which use /bin/sh.
    auto c = make("/bin/bash");
    c->start();
    c->addProject(dir.string());
    auto* pane = paneOf(c->focusedLeaf());
    ASSERT_TRUE(waitFor([&] { return pane->shellPid() > 0; }));
    // Gives the shell time after start before typing.
    settle(300);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each dropped name completes "test -e NAME && echo i >> found.txt". found.txt lists every
        // index only if each name reached the shell as exactly that file's name.
        type(&pane->view(), "test -e ");
        QMimeData file;
        file.setUrls(
            {QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString((dir / names[i]).string())))});
        ASSERT_TRUE(drop(pane, file)) << names[i];
        type(&pane->view(), "&& echo " + std::to_string(i) + " >> found.txt\r");
    }
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i)
        expected += std::to_string(i) + "\n";
    EXPECT_TRUE(waitFor([&] { return readFile(dir / "found.txt") == expected; }))
        << readFile(dir / "found.txt");
    // The command substitution in one name must not have run.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

// A pane's drag as the window system delivers it over a target: enter and
// a move to the point; true when the target takes it there.
bool hover(QWidget* target, const QMimeData& data, QPointF at) {
    // No leave event is sent, so an indicator shown by the move stays until a drop or a later
    // leave.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    return move.isAccepted();
}

bool dropAt(QWidget* target, const QMimeData& data, QPointF at) {
    if (!hover(target, data, at)) return false;
    QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// The pane answers: a command typed into it runs in its shell.
bool answers(TerminalPane* pane, const std::filesystem::path& dir, const std::string& word) {
    // The relative path puts word.txt in the shell's current folder, which must be dir.
    type(&pane->view(), "echo " + word + " > " + word + ".txt\r");
    return waitFor([&] { return readFile(dir / (word + ".txt")) == word + "\n"; });
}

TEST_F(WorkspaceWindow, DraggingAPaneMovesItsRunningShell) {
    auto dir = home / "drag";
    std::filesystem::create_directories(dir);
    auto c = make();
    c->start();
    auto project = c->addProject(dir.string());
    c->run(Command::splitRight);
    auto tab = c->focusedTab();
    ASSERT_EQ(tab->panes().size(), 2u);
    auto left = tab->panes()[0];
    auto right = tab->panes()[1];
    ASSERT_TRUE(waitFor([&] { return paneOf(left)->shellPid() > 0 && paneOf(right)->shellPid() > 0; }));
    TerminalPane* moving = paneOf(left);
    const auto pid = moving->shellPid();
    settle(200);
    // The handle's title is the shell's folder, shortened with ~ because home is HOME.
    EXPECT_EQ(moving->handle().title().toStdString(), "~/drag");
    auto data = moving->handle().dragData();
    ASSERT_TRUE(data);

    // Not onto itself.
    EXPECT_FALSE(hover(moving, *data, QPointF(moving->width() / 2.0, moving->height() / 2.0)));
    EXPECT_FALSE(moving->dropIndicator().zone());
    // Near the other pane's bottom edge: the indicator marks the bottom half.
    TerminalPane* target = paneOf(right);
    // Grabbed before the hover, for the pixel comparison below.
    const QImage plain = target->grab().toImage();
    const QPointF nearBottom(target->width() / 2.0, target->height() - 6.0);
    ASSERT_TRUE(hover(target, *data, nearBottom));
    EXPECT_EQ(target->dropIndicator().zone(), TabDropZone::at(PaneDropZone::bottom));
    // The picture: the bottom half turns blue, the top half stays as it was.
    const QImage marked = target->grab().toImage();
    ASSERT_EQ(marked.size(), plain.size());
    // The mean rise in blue over rows top to bottom-1, across the full width. The 4-pixel margins
    // at the middle and the edges keep the indicator's border out of both halves.
    auto blueShift = [&](int top, int bottom) {
        double sum = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < plain.width(); ++x)
                sum += qBlue(marked.pixel(x, y)) - qBlue(plain.pixel(x, y));
        return sum / (double(bottom - top) * plain.width());
    };
    // The bottom half must gain more than 30 of 255 in blue on average; the top half must change
    // by less than 3.
    EXPECT_GT(blueShift(plain.height() / 2 + 4, plain.height() - 4), 30.0);
    EXPECT_LT(std::abs(blueShift(0, plain.height() / 2 - 4)), 3.0);
    ASSERT_TRUE(dropAt(target, *data, nearBottom));
    EXPECT_FALSE(target->dropIndicator().zone());
    // right, then left, in a vertical split: the moved pane now sits below its old neighbour.
    ASSERT_TRUE(waitFor([&] { return tab->panes() == std::vector{right, left}; }));
    EXPECT_EQ(tab->root->direction(), SplitDirection::vertical);
    // The same view and the same shell, shown and focused.
    EXPECT_EQ(paneOf(left), moving);
    EXPECT_EQ(moving->shellPid(), pid);
    EXPECT_TRUE(moving->isVisible());
    EXPECT_EQ(c->focusedLeaf(), left);
    EXPECT_TRUE(answers(moving, dir, "below"));

    // Onto another group's tab bar, past its tabs: a tab of its own there.
    c->run(Command::splitGroupRight);
    auto groups = project->groups.leaves();
    ASSERT_EQ(groups.size(), 2u);
    auto& bar = c->groupView(groups[1]->id)->bar();
    // 8 pixels from the bar's right end, past its tabs, which opens a new tab there.
    ASSERT_TRUE(dropAt(&bar, *data, QPointF(bar.width() - 8.0, TabBarWidget::height / 2.0)));
    ASSERT_TRUE(waitFor([&] { return groups[1]->tabs.count() == 2; }));
    EXPECT_EQ(groups[1]->tabs.selected()->panes(), std::vector{left});
    EXPECT_EQ(tab->panes(), std::vector{right});
    EXPECT_EQ(moving->shellPid(), pid);
    EXPECT_TRUE(moving->isVisible());
    EXPECT_TRUE(answers(moving, dir, "tab"));

    // A tab's only pane beside a pane of another group: its tab and its
    // emptied group go, the shell stays.
    const auto rightPid = paneOf(right)->shellPid();
    // right's drag data is dropped 4 pixels inside moving's left edge, so right goes beside it.
    ASSERT_TRUE(dropAt(moving, *paneOf(right)->handle().dragData(), QPointF(4, moving->height() / 2.0)));
    // The first group lost its last tab and went away, leaving one group.
    ASSERT_TRUE(waitFor([&] { return project->groups.isLeaf(); }));
    EXPECT_EQ(groups[1]->tabs.selected()->panes(), (std::vector{right, left}));
    EXPECT_EQ(paneOf(right)->shellPid(), rightPid);
    EXPECT_TRUE(answers(paneOf(right), dir, "beside"));

    // Over a viewer no pane takes it: the group's edge opens a new group.
    test::writeFile(dir / "notes.md", "# Notes\n");
    c->openViewer((dir / "notes.md").string());
    auto* groupView = c->groupView(groups[1]->id);
    const QPointF rightEdge(groupView->width() - 6.0, groupView->height() / 2.0);
    // The group shows a viewer, so the group view itself takes the hover near its right edge.
    ASSERT_TRUE(hover(groupView, *data, rightEdge));
    EXPECT_EQ(groupView->dropIndicator().zone(), TabDropZone::at(PaneDropZone::right));
    ASSERT_TRUE(dropAt(groupView, *data, rightEdge));
    ASSERT_TRUE(waitFor([&] { return project->groups.leaves().size() == 2; }));
    // The new group is the right branch of the split.
    EXPECT_EQ(project->groups.right().leafValue()->tabs.selected()->panes(), std::vector{left});
    EXPECT_EQ(moving->shellPid(), pid);
    EXPECT_TRUE(answers(moving, dir, "group"));
    EXPECT_TRUE(asked.empty()) << "moving never asks to end a program";
}

TEST_F(WorkspaceWindow, DraggedTabsJoinBarsAndSplitGroups) {
    auto c = make();
    c->start();
    auto project = c->projects().selected();
    auto first = c->focusedTab();
    c->run(Command::newTab);
    auto second = c->focusedTab();
    c->run(Command::splitGroupRight);
    auto groups = project->groups.leaves();
    ASSERT_EQ(groups.size(), 2u);
    QMimeData data;
    // A tab drag carries the tab's id as text under the tab bar's MIME type.
    data.setData(QLatin1String(TabBarWidget::mimeType), QByteArray::fromStdString(first->id.toString()));

    // Onto the other group's bar, before its tab.
    auto& bar = c->groupView(groups[1]->id)->bar();
    // 10 pixels in from the bar's left end, before its existing tab.
    ASSERT_TRUE(dropAt(&bar, data, QPointF(10, TabBarWidget::height / 2.0)));
    ASSERT_TRUE(waitFor([&] { return groups[1]->tabs.count() == 2; }));
    EXPECT_EQ(groups[1]->tabs.tabs().front(), first);
    EXPECT_EQ(groups[0]->tabs.tabs(), TabList{second});

    // Onto the first group's content, near its bottom edge: a new group below.
    auto* view = c->groupView(groups[0]->id);
    const QPointF nearBottom(view->width() / 2.0, view->height() - 6.0);
    ASSERT_TRUE(hover(view, data, nearBottom));
    EXPECT_EQ(view->dropIndicator().zone(), TabDropZone::at(PaneDropZone::bottom));
    ASSERT_TRUE(dropAt(view, data, nearBottom));
    EXPECT_FALSE(view->dropIndicator().zone());
    // A third group appears below the first; the left branch is now a vertical split.
    ASSERT_TRUE(waitFor([&] { return project->groups.leaves().size() == 3; }));
    EXPECT_EQ(project->focusedGroup()->tabs.tabs(), TabList{first});
    EXPECT_EQ(project->groups.left().direction(), SplitDirection::vertical);
    EXPECT_TRUE(paneOf(first->panes()[0])->isVisible());
}

TEST_F(WorkspaceWindow, SidebarDividerResizesTogglesAndIsSaved) {
    // Mouse events at the middle of the divider's thickness plus dx, at height 100. Moves hold the
    // left button without it being the event's button; the release has nothing held.
    auto mouse = [](QWidget* target, QEvent::Type type, int dx) {
        const QPointF local(SidebarDivider::thickness / 2.0 + dx, 100);
        QMouseEvent event(type, local, target->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // Press, two moves, release; a dx of 0 is a click.
    auto drag = [&](QWidget* divider, int dx) {
        mouse(divider, QEvent::MouseButtonPress, 0);
        mouse(divider, QEvent::MouseMove, dx / 2);
        mouse(divider, QEvent::MouseMove, dx);
        mouse(divider, QEvent::MouseButtonRelease, dx);
    };
    {
        auto c = make("/bin/sh", true);
        c->start();
        auto* divider = &c->window().sidebarDivider();
        auto& sidebar = c->window().sidebar();
        // Starts at 220. +100 gives 320; -400 would give -80 but stops at 160; +140 then gives
        // 300.
        EXPECT_EQ(c->sidebarState().width(), 220);
        drag(divider, 100);
        EXPECT_EQ(c->sidebarState().width(), 320);
        EXPECT_TRUE(waitFor([&] { return sidebar.width() == 320; }));
        drag(divider, -400); // stops at the narrowest full sidebar
        EXPECT_EQ(c->sidebarState().width(), 160);
        drag(divider, 140);
        EXPECT_EQ(c->sidebarState().width(), 300);

        // A click: the rail, which does not resize; another: the full list.
        drag(divider, 0);
        EXPECT_EQ(c->sidebarState().mode(), SidebarMode::compact);
        EXPECT_TRUE(waitFor([&] { return sidebar.width() == SidebarWidget::compactWidth; }));
        drag(divider, 200);
        EXPECT_EQ(sidebar.width(), SidebarWidget::compactWidth);
        EXPECT_EQ(c->sidebarState().width(), 300);
        drag(divider, 0);
        EXPECT_EQ(c->sidebarState().mode(), SidebarMode::full);
        EXPECT_TRUE(waitFor([&] { return sidebar.width() == 300; }));
        // The command does the same; the last state is saved.
        c->run(Command::toggleSidebar);
        EXPECT_EQ(c->sidebarState().mode(), SidebarMode::compact);
        c->saveSessionNow();
    }
    // A second controller on the same session restores the rail and the stored width of 300.
    auto c = make("/bin/sh", true);
    c->start();
    EXPECT_EQ(c->sidebarState().mode(), SidebarMode::compact);
    EXPECT_EQ(c->sidebarState().width(), 300);
    EXPECT_TRUE(waitFor([&] { return c->window().sidebar().width() == SidebarWidget::compactWidth; }));
    c->run(Command::toggleSidebar);
    EXPECT_TRUE(waitFor([&] { return c->window().sidebar().width() == 300; }));
}

TEST_F(WorkspaceWindow, WorkspaceSettingsSheetValidatesAndWritesThroughTheModel) {
    auto dir = home / "proj";
    std::filesystem::create_directories(dir);
    auto c = make("/bin/sh", true);
    c->start();
    auto project = c->addProject(dir.string());
    c->projects().onSettingsRequested(*project);
    auto* sheet = c->workspaceSettingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The translated title.
    EXPECT_EQ(sheet->windowTitle().toStdString(), "워크스페이스 설정");
    EXPECT_EQ(sheet->nameField()->text().toStdString(), "proj");
    EXPECT_EQ(sheet->folderLabel()->text().toStdString(), "~/proj");
    // Plain text, so markup in a folder name is shown as typed.
    EXPECT_EQ(sheet->folderLabel()->textFormat(), Qt::PlainText);
    c->projects().onSettingsRequested(*project);
    // A second request keeps the open sheet instead of opening another.
    EXPECT_EQ(c->workspaceSettingsSheet(), sheet) << "one sheet at a time";

    // Blank names are refused: no saving, a hint, Return does nothing.
    sheet->nameField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_TRUE(sheet->problem()->isVisibleTo(sheet));
    press(sheet->nameField(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(sheet->isVisible());
    // Escape cancels, whatever was typed.
    sheet->nameField()->setText(QStringLiteral("changed"));
    press(sheet->nameField(), Qt::Key_Escape, Qt::NoModifier);
    ASSERT_TRUE(waitFor([&] { return c->workspaceSettingsSheet() == nullptr; }));
    EXPECT_EQ(project->name(), "proj");

    // Saved: trimmed, kept as plain text, shown and saved with the workspace.
    c->projects().onSettingsRequested(*project);
    sheet = c->workspaceSettingsSheet();
    ASSERT_NE(sheet, nullptr);
    // Surrounding spaces and the tab are trimmed; the markup stays as literal text, unlike an HTML
    // label.
    sheet->nameField()->setText(QStringLiteral("  <b>API</b> server\t"));
    EXPECT_FALSE(sheet->problem()->isVisibleTo(sheet));
    press(sheet->nameField(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    ASSERT_TRUE(waitFor([&] { return c->workspaceSettingsSheet() == nullptr; }));
    EXPECT_EQ(project->name(), "<b>API</b> server");
    EXPECT_EQ(c->companion().statusBar.workspaceName(), "<b>API</b> server");
    c->saveSessionNow();
    EXPECT_NE(readFile(home / "session.json").find("\"<b>API</b> server\""), std::string::npos);

    // A workspace without a folder says so.
    auto general = c->projects().projects().front();
    // The default project has no folder, and the sheet shows the translated text for that.
    ASSERT_FALSE(general->directory);
    c->projects().onSettingsRequested(*general);
    ASSERT_NE(c->workspaceSettingsSheet(), nullptr);
    EXPECT_EQ(c->workspaceSettingsSheet()->folderLabel()->text().toStdString(), "없음 — 무소속 터미널");
    c->workspaceSettingsSheet()->cancelButton()->click();
}

// Pictures to look at: two projects, a split pane running vim, a viewer
// tab, an attention mark, then the compact rail.
TEST_F(WorkspaceWindow, Screenshots) {
    const QByteArray folder = qgetenv("KORVID_TEST_SCREENSHOTS");
    // Skips unless a folder is named, so normal runs write no files.
    if (folder.isEmpty()) GTEST_SKIP() << "KORVID_TEST_SCREENSHOTS names no folder";
    auto web = home / "web-app";
    auto api = home / "api-server";
    test::writeFile(web / "README.md", "# Web app\n\n- builds with `make`\n- **tests** in `tests/`\n");
    test::writeFile(web / "src" / "main.c", "int main(void) { return 0; }\n");
    test::writeFile(api / "notes.txt", "hello\n");
    auto c = make();
    c->start();
    c->window().resize(1280, 760);
    auto apiProject = c->addProject(api.string());
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
    auto apiLeaf = c->focusedLeaf();
    auto project = c->addProject(web.string());
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
    type(focusedView(*c), "ls\r");
    c->run(Command::splitRight);
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
    type(focusedView(*c), "vim src/main.c\r");
    ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->isBusy(); }));
    c->run(Command::newTab);
    c->focusedTab()->setCustomTitle("build");
    c->run(Command::selectTab1);
    c->run(Command::splitGroupRight);
    c->openViewer((web / "README.md").string());
    // Waits until the viewer has settled, so the picture shows its drawn content.
    ASSERT_TRUE(waitFor([&] { return c->viewer(c->focusedTab()->id)->settled(); }));
    c->companion().attention.mark(apiLeaf->id, AttentionKind::waiting);
    // The second tab's first pane in the web project is marked done.
    c->companion().attention.mark(c->projects().selected()->allTabs()[1]->panes()[0]->id,
                                  AttentionKind::done);
    settle(1500);
    const QString dir = QString::fromLocal8Bit(folder);
    EXPECT_TRUE(c->window().grab().save(dir + QStringLiteral("/workspace-full.png")));
    c->run(Command::toggleSidebar);
    settle(500);
    EXPECT_TRUE(c->window().grab().save(dir + QStringLiteral("/workspace-rail.png")));
    c->companion().notifications.onAttentionMessage(apiLeaf->id, AttentionKind::waiting,
                                                    "Claude needs your permission to use Bash");
    c->run(Command::attentionList);
    settle(300);
    EXPECT_TRUE(c->attention().list()->grab().save(dir + QStringLiteral("/attention-list.png")));
    c->attention().list()->close();
    c->run(Command::openSettings);
    settle(300);
    EXPECT_TRUE(c->settings().window()->grab().save(dir + QStringLiteral("/settings.png")));
    c->settings().window()->close();

    // A pane dragged over its neighbour's right edge, the indicator shown.
    c->run(Command::toggleSidebar);
    // Back to the full sidebar; the first group and its first tab, the two-pane split, are shown.
    auto group = c->projects().selected()->groups.firstLeaf();
    c->projects().selected()->focusedGroupID = group->id;
    group->tabs.select(0);
    settle(300);
    auto panes = group->tabs.selected()->panes();
    ASSERT_EQ(panes.size(), 2u);
    auto data = paneOf(panes[0])->handle().dragData();
    auto* target = paneOf(panes[1]);
    ASSERT_TRUE(hover(target, *data, QPointF(target->width() - 10.0, target->height() / 2.0)));
    settle(300);
    EXPECT_TRUE(c->window().grab().save(dir + QStringLiteral("/pane-drag.png")));
    // The leave event clears the hover after the picture is taken.
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);

    c->projects().onSettingsRequested(*c->projects().selected());
    settle(300);
    ASSERT_NE(c->workspaceSettingsSheet(), nullptr);
    EXPECT_TRUE(c->workspaceSettingsSheet()->grab().save(dir + QStringLiteral("/workspace-settings.png")));
    c->workspaceSettingsSheet()->nameField()->clear();
    settle(100);
    EXPECT_TRUE(
        c->workspaceSettingsSheet()->grab().save(dir + QStringLiteral("/workspace-settings-blank.png")));
    c->workspaceSettingsSheet()->reject();
    // The menus' titles come from the translations.
    for (const auto& [index, name] : {std::pair{0, "menu-file"}, std::pair{3, "menu-window"}}) {
        // Menus are taken by their position in the menu bar; the names given only label the saved
        // files.
        QMenu* menu = c->window().menuBar()->actions().at(index)->menu();
        menu->popup(c->window().mapToGlobal(QPoint(10, 20)));
        settle(300);
        EXPECT_TRUE(menu->grab().save(dir + QStringLiteral("/%1.png").arg(QLatin1String(name))));
        menu->close();
    }
    (void)apiProject;
    (void)project;
}

} // namespace
} // namespace korvid
