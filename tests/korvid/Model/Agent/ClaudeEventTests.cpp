/*
 * Covers ClaudeEvent::parse and ClaudeEventFolder. parse reads a wrapper object that holds process
 * ids under "ppids" or "ppid" and the hook's JSON under "payload". ClaudeEventFolder scans a
 * directory of event files, delivers the valid ones in file-name order and deletes the pending
 * entries, including the ones it rejects. eventFile builds the wrapper text the hook command
 * writes.
 */
#include "korvid/Model/Agent/ClaudeEventFolder.h"

#include "korvid/AgentFixtures.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvid;
using namespace korvid::test;

namespace {

// An empty ppids fragment leaves an object holding only the payload key, with no stray comma.
std::string eventFile(const std::string& ppids, const std::string& payload) {
    return "{" + ppids + (ppids.empty() ? "" : ",") + "\"payload\":" + payload + "}";
}

} // namespace

TEST(ClaudeEvent, ParsesCapturedPayloads) {
    auto stop = ClaudeEvent::parse(eventFile("\"ppids\":[501,480,1]", readAgentFixture("print-Stop.json")));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->eventName, "Stop");
    EXPECT_EQ(stop->claudePids, (std::vector<std::int32_t>{501, 480, 1}));
    EXPECT_EQ(stop->cwd, "/home/dev/work");
    EXPECT_EQ(stop->sessionID, "5e167d71-7b00-4af6-a26d-139db6b47a27");
    EXPECT_EQ(stop->message, std::nullopt);
    // pidList formats the ids as a bracketed list separated by a comma and a space, the form used
    // in log lines.
    EXPECT_EQ(stop->pidList(), "[501, 480, 1]");

    auto waiting =
        ClaudeEvent::parse(eventFile("\"ppids\":[7,0,0]", readAgentFixture("manual-tool-Notification.json")));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->eventName, "Notification");
    EXPECT_EQ(waiting->message, "Claude needs your permission");
    // The zero entries in ppids are dropped, so [7,0,0] leaves just 7.
    EXPECT_EQ(waiting->claudePids, (std::vector<std::int32_t>{7}));
}

TEST(ClaudeEvent, ProcessIdsAndRequiredFields) {
    const std::string payload = R"({"hook_event_name":"Stop","message":5,"cwd":"/w"})";
    // The cases show the id rules. Zero, negative and out-of-range values are dropped one by one,
    // so [3,4294967297,2147483648] keeps only 3. A ppids array holding any non-integer is ignored
    // as a whole in favour of ppid. A negative ppid, or no ids at all, still parses, with an empty
    // list.
    struct Case {
        std::string ppids;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {"\"ppids\":[0,0,0]", {}},
        {"\"ppid\":4321", {4321}},
        {"\"ppids\":[3,-4,5]", {3, 5}},
        {"\"ppids\":[3,4294967297,2147483648]", {3}},
        {"\"ppids\":[\"3\",4],\"ppid\":9", {9}}, // not an integer array: the single id
        {"\"ppids\":[1.5],\"ppid\":2", {2}},
        {"\"ppid\":-1", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto event = ClaudeEvent::parse(eventFile(c.ppids, payload));
        ASSERT_TRUE(event) << c.ppids;
        EXPECT_EQ(event->claudePids, c.expected) << c.ppids;
        // A numeric message is read as absent rather than failing the parse, and cwd still comes
        // through.
        EXPECT_EQ(event->message, std::nullopt);
        EXPECT_EQ(event->cwd, "/w");
    }

    // Parsing fails on malformed JSON, a top-level array, a non-string hook_event_name, a payload
    // that is not an object, and a wrapper with no payload key even when hook_event_name sits at
    // the top level.
    for (std::string bad :
         {std::string("{\"ppids\":[1,2,3],\"payload\":}"), std::string("[]"),
          eventFile("\"ppid\":1", "{\"hook_event_name\":3}"), eventFile("\"ppid\":1", "\"Stop\""),
          std::string("{\"hook_event_name\":\"Stop\"}")})
        EXPECT_FALSE(ClaudeEvent::parse(bad)) << bad;
}

TEST(ClaudeEventFolder, DeliversInNameOrderAndDeletesEverything) {
    TempDir dir;
    auto events = dir / "events";
    // The two names share a prefix, so the suffix decides: -19 sorts before -20, and the
    // Notification event is delivered first even though it was written second.
    writeFile(events / "1700000001-20.json", eventFile("\"ppid\":20", R"({"hook_event_name":"Stop"})"));
    writeFile(events / "1700000001-19.json",
              eventFile("\"ppid\":19", R"({"hook_event_name":"Notification"})"));
    writeFile(events / "1700000000-99.json", "{not json");
    // One byte over maxEventBytes, so this file is rejected on size alone.
    writeFile(events / "1700000002-1.json", std::string(ClaudeEventFolder::maxEventBytes + 1, ' '));
    // A dot-prefixed name is not treated as pending, so deliverPending leaves this file on disk.
    writeFile(events / ".123.tmp", "half an event");
    writeFile(dir / "secret.json", eventFile("\"ppid\":5", R"({"hook_event_name":"Stop"})"));
    // The link points outside the folder. The link itself is removed as a pending entry, but its
    // target must survive.
    std::filesystem::create_symlink(dir / "secret.json", events / "1700000003-5.json");
    ::mkfifo((events / "1700000004-6.json").c_str(), 0600); // must not block the reader

    ClaudeEventFolder folder(events);
    std::vector<std::string> seen;
    auto delivered =
        folder.deliverPending([&](const ClaudeEvent& e) { seen.push_back(e.eventName + " " + e.pidList()); });

    // Same second: name order decides; the broken, oversized, linked and
    // FIFO entries are dropped without being reported.
    EXPECT_EQ(delivered, 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"Notification [19]", "Stop [20]"}));
    EXPECT_TRUE(folder.pendingFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(events / ".123.tmp")); // still being written
    EXPECT_TRUE(std::filesystem::exists(dir / "secret.json"));

    // A folder that does not exist yields no pending files rather than an error.
    EXPECT_TRUE(ClaudeEventFolder(dir / "absent").pendingFiles().empty());
}

TEST(ClaudeEventFolder, DiscardDropsEventsWrittenWhileClosed) {
    TempDir dir;
    writeFile(dir / "1-1.json", eventFile("\"ppid\":1", R"({"hook_event_name":"Stop"})"));
    ClaudeEventFolder folder(dir.path());
    // discardPending removes what is already there without delivering it, so a later
    // deliverPending finds nothing and never calls the callback.
    folder.discardPending();
    int calls = 0;
    EXPECT_EQ(folder.deliverPending([&](const ClaudeEvent&) { ++calls; }), 0u);
    EXPECT_EQ(calls, 0);
}
