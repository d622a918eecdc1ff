// The workspace window driven like a person would: real login shells in
// real pseudo-terminals, keys sent to the focused terminal, commands through
// their keys.  Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise; with KORVID_TEST_SCREENSHOTS set to a folder it also writes a
// picture of the window there.

#include "korvid/App/AttentionWiring.h"
#include "korvid/App/SettingsWiring.h"
#include "korvid/App/WorkspaceController.h"
#include "korvid/LogCapture.h"
#include "korvid/Model/Workspace/ShellEnvironment.h"
#include "korvid/TempDir.h"
#include "korvid/UI/AttentionList.h"
#include "korvid/UI/FileViewerWidget.h"
#include "korvid/UI/MainWindow.h"
#include "korvid/UI/SettingsWindow.h"
#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/TabGroupView.h"
#include "korvid/UI/TerminalPane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

// The viewer's highlighter engine and the font configuration library keep
// caches for the life of the process, and so does the session bus library
// the window system integration opens.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-6.0.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n";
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
    std::unique_ptr<WorkspaceController> make(const std::string& shell = "/bin/sh", bool keepSession = false,
                                              bool resume = false) {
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
        if (keepSession) options.sessionFile = home / "session.json";
        options.configFile = home / "config.toml";
        options.config.claudeAutoResume = resume;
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

    // The attention key lists the pane that waits over one that is done;
    // Enter brings it forward from wherever the user is.
    auto elsewhere = c->addProject((home / "elsewhere").string());
    c->companion().attention.mark(c->focusedLeaf()->id, AttentionKind::done);
    c->projects().selectNext();
    ASSERT_NE(c->projects().selected(), project);
    chord(&c->window(), Qt::Key_J);
    ASSERT_NE(c->attention().list(), nullptr);
    ASSERT_EQ(c->attention().list()->shownPanes().size(), 2u);
    EXPECT_EQ(c->attention().list()->shownPanes().front(), leaf->id);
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
        auto c = make("/bin/sh", true);
        c->start();
        auto project = c->addProject(dir.string());
        c->run(Command::splitDown);
        ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
        type(focusedView(*c), "cd sub\r");
        c->companion().ledger.observe(c->focusedLeaf()->id, "0d8f6c1e-5a8b-4a57-9d0e-2c3f6b7a8e91");
        c->focusedTab()->setCustomTitle("work");
        settle(300);
        c->saveSessionNow();
    }
    ASSERT_TRUE(std::filesystem::exists(home / "session.json"));
    auto c = make("/bin/sh", true, true);
    c->start();
    auto project = c->projects().selected();
    ASSERT_EQ(c->projects().projects().size(), 2u);
    ASSERT_EQ(project->directory, dir.string());
    auto tab = c->focusedTab();
    EXPECT_EQ(tab->customTitle(), std::optional<std::string>("work"));
    ASSERT_EQ(tab->panes().size(), 2u);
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
        type(focusedView(*c), "cd a\r");
        c->run(Command::newTab);
        ASSERT_TRUE(waitFor([&] { return paneOf(c->focusedLeaf())->shellPid() > 0; }));
        type(focusedView(*c), "cd b\r");
        auto general = c->projects().projects().front()->allTabs().front()->panes().front();
        c->companion().ledger.observe(general->id, "5e167d71-7b00-4af6-a26d-139db6b47a27");
        settle(300);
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
    EXPECT_TRUE(shown->hasStarted());
    EXPECT_FALSE(hidden->hasStarted());
    // A save before its shell runs keeps the folder it is to start in.
    c->saveSessionNow();
    EXPECT_NE(readFile(home / "session.json").find("\"" + (dir / "b").string() + "\""), std::string::npos);
    // Shown before its turn, it starts at once.
    c->run(Command::nextTab);
    EXPECT_TRUE(hidden->hasStarted());
    ASSERT_TRUE(waitFor([&] { return hidden->shellPid() > 0; }));
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(hidden->shellPid()) + "/cwd"),
              dir / "b");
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
    ASSERT_TRUE(
        waitFor([&] { return c->focusedLeaf() == nullptr || paneOf(c->focusedLeaf())->shellPid() > 0; }));
    // Dialogs the commands open are dismissed the way a person would.
    QTimer dismiss;
    dismiss.setInterval(50);
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto* modal = QApplication::activeModalWidget()) press(modal, Qt::Key_Escape, Qt::NoModifier);
    });
    dismiss.start();
    const double fontSize = c->config().fontSize;
    int ran = 0;
    for (const auto& binding : ShortcutTable::bindings()) {
        if (binding.command == Command::quit) continue;
        auto* action = c->window().action(binding.command);
        if (binding.command == Command::testNotification) {
            EXPECT_EQ(action, nullptr) << "the develop menu is off here";
            continue;
        }
        ASSERT_NE(action, nullptr) << binding.title;
        action->trigger();
        settle(20);
        ++ran;
    }
    EXPECT_GT(ran, 30);
    EXPECT_EQ(c->config().fontSize, fontSize); // larger, smaller, original size
    // Still a working window: the selected project shows its groups.
    ASSERT_NE(c->projects().selected(), nullptr);
    EXPECT_NE(c->window().workAreaContent(), nullptr);
    answer = true;
    c->window().action(Command::quit)->trigger();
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

    settings->fontSize()->setValue(17);
    for (const auto& leaf : tab->panes())
        EXPECT_EQ(paneOf(leaf)->view().font().pointSize(), 17);
    EXPECT_NE(readFile(home / "config.toml").find("17"), std::string::npos);

    // What programs may read back follows the switches, in open panes and new ones.
    QGuiApplication::clipboard()->setText(QStringLiteral("secret"));
    auto& first = paneOf(tab->panes()[0])->view();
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
    for (int column = 0; column < list->rows()->columnCount(); ++column)
        shown |= list->rows()->topLevelItem(0)->text(column).contains(QStringLiteral("permission"));
    EXPECT_TRUE(shown);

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
    EXPECT_EQ(group->tabs.count(), tabs + 1);
}

// A drop as the window system delivers it: enter, then drop.
bool drop(QWidget* target, QMimeData& data) {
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
    text.setText(QStringLiteral("echo dropped > dropped.txt\n"));
    EXPECT_TRUE(drop(pane, text));
    ASSERT_TRUE(waitFor([&] { return readFile(dir / "dropped.txt") == "dropped\n"; }));

    // A plugged-in conversion decides what is typed.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "a b;rm x").string()))});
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
    EXPECT_TRUE(drop(&c->window().sidebar(), folder));
    ASSERT_EQ(c->projects().projects().size(), before + 1);
    EXPECT_EQ(c->projects().selected()->name(), "folder");
    (void)project;
}

TEST_F(WorkspaceWindow, DroppedFileNamesReachTheShellAsTheExactNames) {
    auto dir = home / "names";
    const std::vector<std::string> names = {
        "with space", "paren (1)",    "it's",           "back\\slash",
        "new\nline",  "cafe\xcc\x81", "$(touch pwned)", "-dash",
    };
    for (const auto& name : names)
        test::writeFile(dir / name, "x");
    auto c = make("/bin/bash");
    c->start();
    c->addProject(dir.string());
    auto* pane = paneOf(c->focusedLeaf());
    ASSERT_TRUE(waitFor([&] { return pane->shellPid() > 0; }));
    settle(300);
    for (std::size_t i = 0; i < names.size(); ++i) {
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
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

// Pictures to look at: two projects, a split pane running vim, a viewer
// tab, an attention mark, then the compact rail.
TEST_F(WorkspaceWindow, Screenshots) {
    const QByteArray folder = qgetenv("KORVID_TEST_SCREENSHOTS");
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
    ASSERT_TRUE(waitFor([&] { return c->viewer(c->focusedTab()->id)->settled(); }));
    c->companion().attention.mark(apiLeaf->id, AttentionKind::waiting);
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
    (void)apiProject;
    (void)project;
}

} // namespace
} // namespace korvid
