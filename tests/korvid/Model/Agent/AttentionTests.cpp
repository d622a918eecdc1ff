/*
 * Checks four small agent-tracking models through their public calls: AttentionCenter's per-leaf
 * marks and merged kind, ClaudePresence's set of leaves, ClaudeSessionLedger's id filter and
 * stored sessions, and ClaudeProcess's recognition from a process name and argv. Each test builds
 * fresh objects and counts onChange or onChanged calls, which pins down the calls that must report
 * a change and the calls that must stay silent.
 */
#include "korvid/Model/Agent/AttentionCenter.h"
#include "korvid/Model/Agent/ClaudePresence.h"
#include "korvid/Model/Agent/ClaudeProcess.h"
#include "korvid/Model/Agent/ClaudeSessionLedger.h"

#include <gtest/gtest.h>

using namespace korvid;

TEST(AttentionCenter, WaitingIsNeverLoweredAndTabsTakeTheHighest) {
    using K = AttentionKind;
    struct Case {
        std::vector<K> marks;
        K expected;
    } cases[] = {
        {{K::done}, K::done},
        {{K::waiting}, K::waiting},
        {{K::done, K::waiting}, K::waiting},
        {{K::waiting, K::done}, K::waiting},
    };
    // Each case uses a fresh center and leaf, so the result depends only on the order of marks;
    // done after waiting still reads waiting, so a waiting mark is never lowered.
    for (const auto& c : cases) {
        AttentionCenter center;
        auto leaf = Uuid::random();
        for (auto kind : c.marks)
            center.mark(leaf, kind);
        EXPECT_EQ(center.leafKinds().at(leaf), c.expected);
    }

    AttentionCenter center;
    int changes = 0;
    center.onChange = [&] { ++changes; };
    auto a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    center.mark(a, K::done);
    center.mark(b, K::waiting);
    center.mark(b, K::done); // no change
    // Only the first two marks fire onChange, because marking b done after waiting leaves its kind
    // as it was.
    EXPECT_EQ(changes, 2);
    // kind over several leaves returns the highest mark among them and skips unmarked leaves such
    // as c; a set with no marked leaf gives nullopt.
    EXPECT_EQ(center.kind({a, c}), K::done);
    EXPECT_EQ(center.kind({a, b, c}), K::waiting);
    EXPECT_EQ(center.kind({c}), std::nullopt);
    center.clear({b, c});
    EXPECT_EQ(center.kind({a, b}), K::done);
    // The count reaching 3 means clear({b, c}) fired once for the whole call, and clearing c,
    // which was never marked, fires nothing.
    center.clear({c});
    EXPECT_EQ(changes, 3);
}

TEST(ClaudePresence, ReplaceReportsOnlyRealChanges) {
    ClaudePresence presence;
    int changes = 0;
    presence.onChange = [&] { ++changes; };
    auto a = Uuid::random(), b = Uuid::random();
    // Marking a twice and then replacing with the same set {a} fires onChange once in total, so
    // neither call reports when the set stays the same.
    presence.mark(a);
    presence.mark(a);
    presence.replace({a});
    EXPECT_EQ(changes, 1);
    // contains is true when any of the given ids is present: b was never marked, yet the call with
    // {b, a} succeeds.
    EXPECT_TRUE(presence.contains({b, a}));
    // replace swaps the whole set, dropping a and adding b, and reports this as one change,
    // bringing the count to 2.
    presence.replace({b});
    EXPECT_FALSE(presence.contains({a}));
    EXPECT_EQ(changes, 2);
}

// The table fixes the accepted id shape by example: at most 64 characters; the accepted cases use
// only lowercase letters, digits and hyphens; no leading hyphen, so an id cannot read as an
// option; no spaces, shell metacharacters, newline or non-ASCII bytes. "9-" shows that a trailing
// hyphen passes.
TEST(ClaudeSessionLedger, OnlyShellSafeIdsAreRecordedOrResumed) {
    struct Case {
        std::string id;
        bool resumable;
    } cases[] = {
        {"abc-123", true},
        {"c35f5a1a-6b96-452f-bdbe-571b93d2c9d0", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"abc 123", false},
        {"abc;rm -rf ~", false},
        {"$(reboot)", false},
        {"caf\xC3\xA9", false},
        {"abc\n", false},
        {"--dangerously-skip-permissions", false},
        {"-abc", false},
        {"9-", true},
    };
    for (const auto& c : cases) {
        // One rule governs both paths: claudeResumeCommand builds a command only for an id that
        // observe would also record, and a rejected observe stores nothing for the leaf.
        EXPECT_EQ(claudeResumeCommand(c.id).has_value(), c.resumable) << c.id;
        ClaudeSessionLedger ledger;
        auto leaf = Uuid::random();
        EXPECT_EQ(ledger.observe(leaf, c.id), c.resumable) << c.id;
        EXPECT_EQ(ledger.sessionID(leaf).has_value(), c.resumable) << c.id;
    }
    EXPECT_EQ(claudeResumeCommand("abc-123"), "claude --resume abc-123");

    ClaudeSessionLedger ledger;
    int changes = 0;
    ledger.onChanged = [&] { ++changes; };
    auto leaf = Uuid::random();
    // Repeating "one" does not notify. A new id for the same leaf replaces the old one and does
    // notify, so the count reaches 2.
    ledger.observe(leaf, "one");
    ledger.observe(leaf, "one");
    ledger.observe(leaf, "two");
    EXPECT_EQ(changes, 2);
    // Forgetting an unknown leaf is silent, and forgetting the recorded leaf notifies once.
    ledger.forget(Uuid::random());
    ledger.forget(leaf);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(ledger.sessionID(leaf), std::nullopt);

    // restore keeps only the valid id and drops the one with a space; unlike observe and forget,
    // it fires no onChanged.
    ledger.restore({{leaf, "ok-1"}, {Uuid::random(), "bad id"}});
    EXPECT_EQ(ledger.lastSession().size(), 1u);
    EXPECT_EQ(changes, 3);
}

TEST(ClaudeProcess, Recognition) {
    using Args = std::vector<std::string>;
    // For a runtime name, the cases show an argument matches when its file name, with any
    // extension dropped, is exactly claude: /srv/agent/claude.js matches, while claude-helper.js
    // and myclaude do not. A direct name must be claude or claude.exe, so claudex fails.
    struct Case {
        std::string comm;
        Args argv;
        bool agent;
    } cases[] = {
        {"claude", {}, true},
        {"claude.exe", {}, true},
        {"claudex", {"claude"}, false},
        {"node", {"/usr/bin/node", "node", "/usr/local/bin/claude", "--resume", "x"}, true},
        {"bun", {"/usr/bin/bun", "claude"}, true},
        {"deno", {"/opt/deno", "run", "/srv/agent/claude.js"}, true},
        {"node", {"/usr/bin/node", "/home/dev/tools/claude-helper.js"}, false},
        {"node", {"/usr/bin/node", "/home/dev/myclaude"}, false},
        {"python3", {"/usr/bin/python3", "claude"}, false},
    };
    for (const auto& c : cases) {
        int asked = 0;
        // matches takes the name and a lazy argv supplier; the supplier is called once only when
        // isRuntimeName accepts the name, so other names are decided from the name alone.
        bool agent = ClaudeProcess::matches(c.comm, [&] {
            ++asked;
            return c.argv;
        });
        EXPECT_EQ(agent, c.agent) << c.comm;
        EXPECT_EQ(asked, ClaudeProcess::isRuntimeName(c.comm) ? 1 : 0) << c.comm;
    }
}
