/*
 * Tests AwakeManager against a recording DisplaySleepInhibitor that logs each inhibit and
 * uninhibit call and hands out cookies counting up from 41. The manager holds one inhibition while
 * agents are counted above zero and auto mode is on. It releases the inhibition when either
 * condition ends or when the manager is destroyed, and each acquire and release goes to the
 * captured log.
 */
#include "korvid/Model/Agent/AwakeManager.h"

#include "korvid/LogCapture.h"

#include <gtest/gtest.h>

using namespace korvid;

namespace {

// The fake returns nullopt when refuse is set and otherwise ++next, so the first cookie is 41 and
// each uninhibit line shows the cookie it returns.
struct RecordingInhibitor : DisplaySleepInhibitor {
    std::optional<std::uint32_t> inhibit(const std::string& reason) override {
        calls.push_back("inhibit " + reason);
        if (refuse) return std::nullopt;
        return ++next;
    }
    void uninhibit(std::uint32_t cookie) override { calls.push_back("uninhibit " + std::to_string(cookie)); }
    std::vector<std::string> calls;
    bool refuse = false;
    std::uint32_t next = 40;
};

} // namespace

TEST(AwakeManager, OneInhibitionWhileAgentsRun) {
    RecordingInhibitor inhibitor;
    test::LogCapture log;
    {
        AwakeManager awake(inhibitor, true);
        int states = 0;
        awake.onStateChanged = [&] { ++states; };
        // Going from 2 agents to 1 keeps the single inhibition with cookie 41, and only one
        // acquire line is logged, carrying the count 2. The states counter still reaches 3 across
        // the three count changes.
        awake.setClaudeCount(2);
        awake.setClaudeCount(1);
        EXPECT_TRUE(awake.isHolding());
        EXPECT_EQ(awake.assertionID(), 41u);
        awake.setClaudeCount(0);
        EXPECT_FALSE(awake.isHolding());
        EXPECT_EQ(states, 3);

        awake.setClaudeCount(1);
        // Once auto is off and reevaluate runs, cookie 42 is released even though one agent still
        // runs. Turning auto back on acquires cookie 43, which the destructor releases at the end
        // of the block.
        awake.setAutoEnabled(false);
        awake.reevaluate();
        EXPECT_FALSE(awake.isHolding());
        awake.setAutoEnabled(true);
        awake.reevaluate();
    } // still holding: released when the manager goes
    EXPECT_EQ(inhibitor.calls,
              (std::vector<std::string>{"inhibit korvid: Claude 세션 진행 중", "uninhibit 41",
                                        "inhibit korvid: Claude 세션 진행 중", "uninhibit 42",
                                        "inhibit korvid: Claude 세션 진행 중", "uninhibit 43"}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"awake: 획득 (claude 2개)", "awake: 해제", "awake: 획득 (claude 1개)",
                                        "awake: 해제", "awake: 획득 (claude 1개)"}));
}

TEST(AwakeManager, RefusalLeavesItNotHoldingAndSilent) {
    RecordingInhibitor inhibitor;
    inhibitor.refuse = true;
    test::LogCapture log;
    AwakeManager awake(inhibitor, true);
    // A refused inhibit leaves the manager not holding, so dropping to zero calls no uninhibit and
    // writes no log line; the inhibit attempt is the only recorded call.
    awake.setClaudeCount(1);
    EXPECT_FALSE(awake.isHolding());
    awake.setClaudeCount(0);
    EXPECT_EQ(inhibitor.calls.size(), 1u);
    EXPECT_TRUE(log.lines().empty());

    MemoryUserDefaults defaults;
    // autoEnabledSetting reads the prefix plus "awake.auto" and gives true when the key is absent.
    EXPECT_TRUE(AwakeManager::autoEnabledSetting(defaults, "korvid."));
    defaults.setBool("korvid.awake.auto", false);
    EXPECT_FALSE(AwakeManager::autoEnabledSetting(defaults, "korvid."));
}
