/*
 * Runs the installed hook command through a shell with HOME set to a temporary directory. The
 * receiver must turn each event file the hook writes into an onEvent call while started, watch the
 * folder again if it is removed, and leave files pending after stop. A second test drives
 * DirectoryWatch directly, where an empty change list marks a rescan.
 */
#include "korvid/Model/Agent/HooksInstaller.h"
#include "korvid/Platform/ClaudeEventReceiver.h"

#include "korvid/AgentFixtures.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

using namespace korvid;
using namespace korvid::test;

TEST(ClaudeEventReceiver, DeliversWhatTheHookWritesWhileStarted) {
    TempDir home;
    auto events = home / ".korvid" / "events";
    // start removes this earlier file without delivering it: afterwards nothing is pending and
    // seen holds only the two fired events.
    writeFile(events / "1000-1.json",
              R"({"ppid":1,"payload":{"hook_event_name":"Stop"}})"); // from before start
    ClaudeEventReceiver receiver(events);
    std::vector<std::string> seen;
    receiver.onEvent = [&](const ClaudeEvent& e) {
        seen.push_back(e.eventName + " " + e.sessionID.value_or("-"));
    };
    auto fire = [&](const std::string& fixture) {
        ASSERT_EQ(runShell(HooksInstaller::hookCommand(Brand::Channel::release), agentFixture(fixture),
                           {{"HOME", home.path().string()}}),
                  0);
    };

    receiver.start();
    // A second start must not add a second watch or deliver events twice.
    receiver.start();
    EXPECT_TRUE(receiver.started());
    EXPECT_TRUE(receiver.pendingFiles().empty());
    fire("print-SessionStart.json");
    fire("interactive-Notification.json");
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"SessionStart 5e167d71-7b00-4af6-a26d-139db6b47a27",
                                              "Notification c35f5a1a-6b96-452f-bdbe-571b93d2c9d0"}));
    EXPECT_TRUE(receiver.pendingFiles().empty());

    // The folder is removed under the receiver: it is watched again.
    std::filesystem::remove_all(events);
    // The result is not asserted; this only gives the receiver time to recreate the folder before
    // the next hook writes into it.
    spinUntil([&] { return std::filesystem::exists(events); }, std::chrono::seconds(2));
    fire("print-Stop.json");
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }));

    receiver.stop();
    EXPECT_FALSE(receiver.started());
    // After stop the hook still writes its file, but no event is delivered and the file stays
    // pending.
    fire("print-Stop.json");
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(receiver.pendingFiles().size(), 1u);
}

TEST(DirectoryWatch, AFolderMovedAwayIsWatchedAgainOnce) {
    TempDir dir;
    auto watched = dir / "events";
    int rescans = 0;
    std::vector<std::string> names;
    DirectoryWatch watch(watched, [&](const std::vector<std::string>& changed) {
        if (changed.empty()) ++rescans;
        names.insert(names.end(), changed.begin(), changed.end());
    });
    ASSERT_TRUE(watch.start());
    EXPECT_TRUE(std::filesystem::is_directory(watched));

    std::filesystem::rename(watched, dir / "moved");
    ASSERT_TRUE(spinUntil([&] { return rescans >= 1; }));
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(rescans, 1); // not a loop of watches replacing each other
    // A file in the moved-away folder is not reported; only the one in the recreated folder is.
    writeFile(dir / "moved" / "old.json", "{}");
    writeFile(watched / "new.json", "{}");
    ASSERT_TRUE(spinUntil([&] { return !names.empty(); }));
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(names, std::vector<std::string>{"new.json"});
}
