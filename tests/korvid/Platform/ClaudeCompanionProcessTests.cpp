// Agent events and process scans against real processes: each pane runs a
// real shell, and a shell started under the name "claude" stands in for the
// agent, running the installed hook command the way the agent does.

#include "korvid/Model/Agent/AwakeManager.h"
#include "korvid/Model/Agent/ClaudeEventFolder.h"
#include "korvid/Model/Agent/ClaudeNotificationManager.h"
#include "korvid/Model/Agent/ClaudeSessionLedger.h"
#include "korvid/Model/Agent/HooksInstaller.h"
#include "korvid/Platform/ClaudePaneFinder.h"
#include "korvid/Platform/ClaudeWatcher.h"

#include "korvid/AgentFakes.h"
#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/PaneShell.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korvid;
using namespace korvid::test;

namespace {

// Polls up to 500 times at 20 ms intervals, about 10 s in all. It returns true as soon as ready()
// does and false if time runs out.
template <typename Predicate>
bool waitUntil(Predicate ready) {
    for (int i = 0; i < 500; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One project holds two real shells started in work. The plain one only sleeps there. The agent
// one runs a "claude" shell that reads fixture paths from the FIFO and pipes each file into the
// hook command. The manager resolves events through the live process finder and writes into
// attention and the ledger.
struct CompanionProcesses : ::testing::Test {
    CompanionProcesses() {
        // The directory must exist before the shells cd into it.
        std::filesystem::create_directories(work);
        std::filesystem::create_symlink("/bin/sh", home / "claude");
        ::mkfifo(fifo.c_str(), 0600);

        auto project = std::make_shared<Project>("work", work.string());
        auto add = [&](const std::string& title, const std::string& script) {
            auto leaf = std::make_shared<PaneLeaf>(std::make_unique<PaneShell>(script, environment()));
            auto tab = std::make_shared<TabItem>(title, SplitTree<PaneLeaf>::leaf(leaf), leaf->id);
            project->groups.firstLeaf()->tabs.add(tab, true);
            return leaf;
        };
        // A plain program in the agent's directory: never taken for the agent.
        plainPane = add("셸", "cd \"$WORK\" && sleep 1000; :");
        // The agent fires the hook for every fixture path written to the
        // FIFO, as the real one does on its events.
        agentPane =
            add("에이전트", "cd \"$WORK\" && \"$HOME/claude\" -c "
                            "'while read f < \"$FIFO\"; do /bin/sh -c \"$HOOK\" < \"$f\"; done; :'; :");
        projects.add(project, true);

        manager.leafFinder = [this](const ClaudeEvent& e) { return finder.find(projects, e); };
        // Only the pane whose id equals visible counts as in view; nullopt means no pane is.
        manager.isLeafVisible = [this](const Uuid& id) { return visible == id; };
        manager.onAttention = [this](const Uuid& id, AttentionKind kind) { attention.mark(id, kind); };
        manager.onSessionObserved = [this](const Uuid& id, const std::string& s) { ledger.observe(id, s); };

        // Tests start only once exactly one agent is seen, so its read loop is already running.
        EXPECT_TRUE(waitUntil([&] { return agentCount() == 1; })) << "stand-in agent did not start";
    }

    std::map<std::string, std::string> environment() const {
        return {{"HOME", home.path().string()},
                {"WORK", work.string()},
                {"FIFO", fifo.string()},
                {"HOOK", HooksInstaller::hookCommand(Brand::Channel::release)}};
    }

    // A fresh watcher ticks once. If it reports nothing, count stays at -1 and is returned as 0.
    int agentCount() {
        int count = -1;
        ClaudeWatcher watcher(scanner, [&] { return ClaudePaneFinder::shellPids(projects); });
        watcher.onChange = [&](int n) { count = n; };
        watcher.tick();
        return std::max(count, 0);
    }

    // The agent fires its hook with the fixture; the events are then taken
    // from the folder as the receiver does.
    void agentFires(const std::string& fixture) {
        // One line per fixture path, matching the agent's while-read loop.
        std::string line = agentFixture(fixture).string() + "\n";
        int fd = -1;
        // Opening a FIFO write-only and non-blocking fails while no reader has it open. Retrying
        // waits for the agent's next read to open its end.
        ASSERT_TRUE(waitUntil([&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
        ASSERT_EQ(::write(fd, line.data(), line.size()), ssize_t(line.size()));
        ::close(fd);
        // The hook runs asynchronously, so the test waits for its file before delivering the
        // pending events to the manager.
        ClaudeEventFolder folder(home / ".korvid" / "events");
        ASSERT_TRUE(waitUntil([&] { return !folder.pendingFiles().empty(); })) << "no event file";
        folder.deliverPending([&](const ClaudeEvent& event) { manager.handle(event); });
    }

    TempDir home;
    // Canonical, so the path compares equal to the working directories the processes report even
    // if the temporary home sits under a symlink.
    std::filesystem::path work = std::filesystem::canonical(home.path()) / "work";
    std::filesystem::path fifo = home / "fifo";
    ProcessScanner scanner;
    ClaudePaneFinder finder{scanner};
    ProjectsController projects;
    std::shared_ptr<PaneLeaf> plainPane, agentPane;

    MemoryUserDefaults defaults;
    FakeEventSource receiver;
    RecordingNotifier notifier;
    ClaudeNotificationManager manager{
        defaults, "korvid.", HooksInstaller(Brand::Channel::release, AgentSettingsFile({}, {})),
        receiver, notifier,  "Korvid"};
    AttentionCenter attention;
    ClaudeSessionLedger ledger;
    // Read by isLeafVisible on each event, so a test can change it between firings.
    std::optional<Uuid> visible;
};

} // namespace

// Stop, then Notification, on the same pane. Only one leaf ends up marked, and it holds the later
// kind, waiting. Each event still posts its own notification and logs an attempt and a success.
TEST_F(CompanionProcesses, HookEventsReachTheAgentsPane) {
    LogCapture log;
    agentFires("interactive-Stop.json");
    agentFires("interactive-Notification.json");

    EXPECT_EQ(attention.leafKinds().size(), 1u);
    EXPECT_EQ(attention.kind({agentPane->id}), AttentionKind::waiting);
    EXPECT_EQ(ledger.sessionID(agentPane->id), "c35f5a1a-6b96-452f-bdbe-571b93d2c9d0");
    ASSERT_EQ(notifier.posted.size(), 2u);
    EXPECT_EQ(notifier.posted[0].title, "Claude 응답 완료");
    EXPECT_EQ(notifier.posted[0].body, "work · 에이전트");
    EXPECT_EQ(notifier.posted[1].title, "Claude가 기다리고 있어요");
    EXPECT_EQ(notifier.posted[1].body, "Claude is waiting for your input");
    EXPECT_EQ(notifier.posted[1].leafID, agentPane->id.toString());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "notify: 게시 시도 'Stop → work · 에이전트' — 권한 상태 2 (2=허용, 0=미결정, 1=거부)",
                  "notify: 게시됨 'Stop → work · 에이전트'",
                  "notify: 게시 시도 'Notification → work · 에이전트' — 권한 상태 2 (2=허용, 0=미결정, "
                  "1=거부)",
                  "notify: 게시됨 'Notification → work · 에이전트'",
              }));
}

// While the agent's pane is in view, an event is skipped and logged. With
// korvid.notify.whenVisible set, it is posted but still not marked. Another pane in view does not
// hide the agent's.
TEST_F(CompanionProcesses, ThePaneInViewIsLeftAloneUnlessAsked) {
    visible = agentPane->id;
    {
        LogCapture log;
        agentFires("manual-tool-Notification.json");
        EXPECT_TRUE(notifier.posted.empty());
        EXPECT_TRUE(attention.leafKinds().empty());
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"notify: 보고 있는 pane — 생략"}));
    }
    defaults.setBool("korvid.notify.whenVisible", true);
    agentFires("manual-tool-Notification.json");
    ASSERT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(notifier.posted[0].body, "Claude needs your permission");
    EXPECT_TRUE(attention.leafKinds().empty());

    // Another pane in view does not hide the agent's pane.
    visible = plainPane->id;
    agentFires("print-Stop.json");
    EXPECT_EQ(attention.kind({agentPane->id}), AttentionKind::done);
}

// Both panes have a process in work, but only the pane with a "claude" process below its shell
// matches on directory alone.
TEST_F(CompanionProcesses, DirectoryMatchNeedsAnAgentProcess) {
    ClaudeEvent event;
    event.eventName = "Stop";
    event.cwd = work.string(); // both panes have a process there; only one is the agent
    auto match = finder.find(projects, event);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->leafID, agentPane->id);
    EXPECT_EQ(match->label, "work · 에이전트");

    event.cwd = (home / "elsewhere").string();
    // The plain shell's own pid is given as the agent pid. A shell is not its own descendant, so
    // nothing matches.
    event.claudePids = {plainPane->session()->shellPid()}; // a shell is not below itself
    EXPECT_FALSE(finder.find(projects, event));
}

TEST_F(CompanionProcesses, WatcherCountsAgentsAndHoldsOneInhibition) {
    // The cookie is the incremented hold count, so held equals the number of inhibitions not yet
    // released.
    struct CountingInhibitor : DisplaySleepInhibitor {
        std::optional<std::uint32_t> inhibit(const std::string&) override { return ++held; }
        void uninhibit(std::uint32_t) override { --held; }
        std::uint32_t held = 0;
    } inhibitor;
    AwakeManager awake(inhibitor, true);
    ClaudeWatcher watcher(scanner, [&] { return ClaudePaneFinder::shellPids(projects); });
    std::unordered_set<Uuid> present;
    watcher.onChange = [&](int n) { awake.setClaudeCount(n); };
    watcher.onPresence = [&](const auto& shells) { present = ClaudePaneFinder::leafIDs(projects, shells); };

    // A second agent in the same pane.
    auto second = std::make_shared<PaneLeaf>(
        std::make_unique<PaneShell>("cd \"$WORK\" && \"$HOME/claude\" -c 'sleep 1000; :'; :", environment()));
    // Tab 1 is the agent's tab, since the plain tab was added first. Splitting it puts the second
    // agent in the same tab as the first.
    auto tab = projects.projects()[0]->allTabs()[1];
    tab->root =
        SplitTree<PaneLeaf>::split(SplitDirection::horizontal, *tab->root, SplitTree<PaneLeaf>::leaf(second));
    ASSERT_TRUE(waitUntil([&] { return agentCount() == 2; }));

    watcher.tick();
    EXPECT_EQ(watcher.activeCount(), 2);
    // Two agents hold only one inhibition.
    EXPECT_EQ(inhibitor.held, 1u);
    EXPECT_EQ(present, (std::unordered_set<Uuid>{agentPane->id, second->id}));

    // Ending both agent panes kills their process groups, so the next tick finds no agents,
    // releases the hold and empties presence.
    agentPane->terminate();
    second->terminate();
    watcher.tick();
    EXPECT_EQ(watcher.activeCount(), 0);
    EXPECT_FALSE(awake.isHolding());
    EXPECT_EQ(inhibitor.held, 0u);
    EXPECT_TRUE(present.empty());
}
