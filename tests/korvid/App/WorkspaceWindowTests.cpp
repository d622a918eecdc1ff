// The workspace window driven like a person would: real login shells in
// real pseudo-terminals, keys sent to the focused terminal, commands through
// their keys.  Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise; with KORVID_TEST_SCREENSHOTS set to a folder it also writes a
// picture of the window there.

#include "korvid/App/WorkspaceController.h"
#include "korvid/LogCapture.h"
#include "korvid/Model/Workspace/ShellEnvironment.h"
#include "korvid/TempDir.h"
#include "korvid/UI/FileViewerWidget.h"
#include "korvid/UI/MainWindow.h"
#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/TabGroupView.h"
#include "korvid/UI/TerminalPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

// The viewer's highlighter engine and the font configuration library keep
// caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-6.0.so\nleak:libfontconfig.so\n";
}

namespace korvid {
namespace {

struct QtApplicationEnvironment : ::testing::Environment {
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    int argc = 1;
    char name[24] = "korvid-workspace-tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
const auto* const logEnvironment = ::testing::AddGlobalTestEnvironment(new test::DiscardLogsEnvironment);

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
    waitFor([] { return false; }, ms);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Key presses as the window system delivers them, through the application.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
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
        const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : QChar(c).toUpper().unicode();
        press(target, key, Qt::NoModifier, s);
    }
}

void chord(QWidget* target, int key,
           Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier) {
    press(target, key, modifiers);
}

class WorkspaceWindow : public ::testing::Test {
protected:
    std::unique_ptr<WorkspaceController> make(const std::string& shell = "/bin/sh") {
        WorkspaceController::Options options;
        options.home = home.path().string();
        options.shell = grelmark::LoginShell{shell, "-sh", options.home};
        options.environment = ShellEnvironment::build(
            {"HOME=" + options.home, "PATH=/usr/bin:/bin", "PS1=$ "}, [](std::string_view) { return false; });
        options.renderer = grelmark::RendererChoice::cpu;
        options.defaultsFile = home / "defaults.json";
        options.companion.channel = Brand::Channel::dev;
        options.companion.home = home.path();
        options.companion.stateDir = home / "state";
        options.companion.displayName = "Korvid Dev";
        options.startCompanion = false;
        auto controller = std::make_unique<WorkspaceController>(std::move(options));
        controller->confirm = [this](const QString& message, const QString&) {
            asked.push_back(message.toStdString());
            return answer;
        };
        return controller;
    }

    static TerminalPane* paneOf(const std::shared_ptr<PaneLeaf>& leaf) {
        return WorkspaceController::paneView(*leaf);
    }
    static QWidget* focusedView(WorkspaceController& c) { return &paneOf(c.focusedLeaf())->view(); }

    test::TempDir home;
    std::vector<std::string> asked;
    bool answer = true;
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
    EXPECT_TRUE(paneOf(first)->isDimmed());
    EXPECT_FALSE(paneOf(second)->isDimmed());

    // Typing reaches the shell, which runs in the project's folder.
    type(focusedView(*c), "echo typed > out.txt\r");
    ASSERT_TRUE(waitFor([&] { return readFile(dirB / "out.txt") == "typed\n"; }));

    // The title a program sets becomes the tab's, shown as plain text.
    type(focusedView(*c), "printf '\\033]2;<b>osc</b> title\\007'\r");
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

    chord(focusedView(*c), Qt::Key_T); // new tab
    ASSERT_EQ(group->tabs.count(), 2u);
    EXPECT_EQ(group->tabs.selectedID(), group->tabs.tabs()[1]->id);
    chord(focusedView(*c), Qt::Key_1); // tab 1 by position
    EXPECT_EQ(group->tabs.selectedID(), group->tabs.tabs()[0]->id);
    // Shift+Ctrl+Alt+] as a US layout reports it: the brace.
    chord(focusedView(*c), Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(group->tabs.selectedID(), group->tabs.tabs()[1]->id);

    chord(focusedView(*c), Qt::Key_Backslash); // split the window into groups
    EXPECT_EQ(project->groups.leaves().size(), 2u);
    chord(focusedView(*c), Qt::Key_B); // compact rail
    EXPECT_EQ(c->window().sidebar().mode(), SidebarMode::compact);
    EXPECT_EQ(c->window().sidebar().width(), SidebarWidget::compactWidth);
    chord(focusedView(*c), Qt::Key_P); // find file: the full sidebar again
    EXPECT_EQ(c->window().sidebar().mode(), SidebarMode::full);

    // Plain Ctrl+letters belong to the program.
    const auto tabs = group->tabs.count();
    press(focusedView(*c), Qt::Key_T, Qt::ControlModifier, QString(QChar(20)));
    EXPECT_EQ(group->tabs.count(), tabs);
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
    EXPECT_FALSE(paneOf(busy)->isBusy());
    type(focusedView(*c), "sleep 60\r");
    ASSERT_TRUE(waitFor([&] { return paneOf(busy)->isBusy(); }));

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
    c->run(Command::closePane);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(project->allTabs().size(), 1u);
    EXPECT_NE(project->allTabs()[0]->id, before);
}

TEST_F(WorkspaceWindow, EscapeCancelsTheConfirmation) {
    auto c = make();
    c->start();
    bool sawDialog = false;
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
    EXPECT_TRUE(c->window().windowTitle().startsWith(QStringLiteral("(1)")));
}

} // namespace
} // namespace korvid
