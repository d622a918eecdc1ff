// The companion as the application runs it, on a private bus with no
// desktop services, a temporary home and a real shell with a stand-in agent.

#include "korvid/Platform/AgentCompanion.h"

#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/PaneShell.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

using namespace korvid;
using namespace korvid::test;
using nlohmann::json;

// The companion is wired to a real pane shell whose child is named "claude". The test checks hook
// installation, agent counting and presence, and usage read from usage.json. It also checks event
// delivery into attention and the ledger, the logged failure of the notification post, and
// forgetPane clearing both marks.
TEST(AgentCompanion, WiresIntakeMarksWatchAndUsage) {
    TempDir home;
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // A link to /bin/sh named claude gives the child the process name "claude" while it still
    // behaves as a plain shell.
    std::filesystem::create_symlink("/bin/sh", home / "claude");
    writeFile(home / ".korvid" / "usage.json", readAgentFixture("statusline-oauth-ratelimits.json"));

    ProjectsController projects;
    auto project = std::make_shared<Project>("work", home.path().string());
    // The trailing ':' after each command leaves one more command to run, so neither shell can
    // replace itself with its last command. This keeps the pane shell above the "claude" process.
    auto pane = std::make_shared<PaneLeaf>(
        std::make_unique<PaneShell>("\"$HOME/claude\" -c 'sleep 1000; :'; :",
                                    std::map<std::string, std::string>{{"HOME", home.path().string()}}));
    project->groups.firstLeaf()->tabs.add(
        std::make_shared<TabItem>("에이전트", SplitTree<PaneLeaf>::leaf(pane), pane->id), true);
    projects.add(project, true);

    MemoryUserDefaults defaults;
    defaults.setBool("korvid.notify.enabled", true);
    AgentCompanion::Options options;
    options.channel = Brand::Channel::release;
    options.home = home.path();
    options.stateDir = home / ".korvid";
    options.defaultsPrefix = "korvid.";
    options.displayName = "Korvid";
    options.bus = bus.connect("korvid-companion");
    {
        AgentCompanion companion(projects, defaults, std::move(options));
        int ledgerSaves = 0;
        companion.onLedgerChanged = [&] { ++ledgerSaves; };
        LogCapture log;

        ProcessScanner scanner;
        std::int32_t agent = 0;
        // Waits until the scanner finds a "claude" process below the pane's shell. Starting the
        // companion before that would give a first count of zero.
        ASSERT_TRUE(spinUntil([&] {
            for (const auto& p :
                 ProcessScanner::descendants({pane->session()->shellPid()}, scanner.snapshot()))
                if (p.comm == "claude") agent = p.pid;
            return agent > 0;
        }));
        companion.start();

        auto settings = json::parse(readFile(home / ".claude" / "settings.json"));
        EXPECT_EQ(settings["hooks"]["Stop"].size(), 1u);
        EXPECT_EQ(settings["statusLine"]["command"], (home / ".korvid" / "statusline-tee.sh").string());
        EXPECT_EQ(companion.statusBar.claudeCount(), 1);
        EXPECT_FALSE(companion.statusBar.keepAwake()); // no screen-saver service on this bus
        EXPECT_TRUE(companion.presence.contains({pane->id}));
        EXPECT_EQ(companion.statusBar.usage().fiveHourPercent, 42);

        // The event is written under a dot name and then renamed into place, so the watcher only
        // ever sees a complete "1-1.json". The agent's pid first in ppids is what ties the event
        // to the pane.
        writeFile(home / ".korvid" / "events" / ".t",
                  "{\"ppids\":[" + std::to_string(agent) +
                      ",0,0],\"payload\":" + readAgentFixture("print-Stop.json") + "}");
        std::filesystem::rename(home / ".korvid" / "events" / ".t", home / ".korvid" / "events" / "1-1.json");
        ASSERT_TRUE(spinUntil([&] { return companion.attention.kind({pane->id}).has_value(); }));
        EXPECT_EQ(companion.attention.kind({pane->id}), AttentionKind::done);
        EXPECT_EQ(companion.ledger.sessionID(pane->id), "5e167d71-7b00-4af6-a26d-139db6b47a27");
        // Exactly one save, for the session id observed from the Stop event.
        EXPECT_EQ(ledgerSaves, 1);
        ASSERT_TRUE(spinUntil([&] {
            auto lines = log.lines();
            return !lines.empty() && lines.back().starts_with("notify: 게시 실패 — ");
        })) << "no notification service: the post fails and is logged";

        // Forgetting the pane clears both the attention mark and the ledger entry.
        companion.forgetPane(pane->id);
        EXPECT_FALSE(companion.attention.kind({pane->id}));
        EXPECT_FALSE(companion.ledger.sessionID(pane->id));
    }
    // The connection was opened by name, so it is dropped by name after the companion's scope has
    // ended.
    QDBusConnection::disconnectFromBus("korvid-companion");
}
