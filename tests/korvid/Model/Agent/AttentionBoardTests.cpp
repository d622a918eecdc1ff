/*
 * Checks how AttentionBoard orders and words the panes that want attention, and how ProgramAlerts
 * turns notification sequences and bells into marks and desktop notifications. A FakeClock stands
 * in for wall time, a hand-moved steady time point for the alert gap, and RecordingNotifier grants
 * authorization and records each notification synchronously. The board sits over an
 * AttentionCenter, so marks and clears made in either one show in the other.
 */
#include "korvid/Model/Agent/AttentionBoard.h"
#include "korvid/Model/Agent/ProgramAlerts.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvid;
using namespace std::chrono_literals;

namespace {

// Starts 1000 hours past the epoch and is moved by hand; clock() captures this, so the FakeClock
// must outlive the board.
struct FakeClock {
    std::chrono::system_clock::time_point now{std::chrono::hours(1000)};
    AttentionBoard::Clock clock() {
        return [this] { return now; };
    }
};

struct RecordingNotifier : DesktopNotifier {
    void requestAuthorization(std::function<void(bool)> done) override { done(true); }
    NotificationAuthorization authorizationStatus() override { return NotificationAuthorization::authorized; }
    void post(const DesktopNotification& n, std::function<void(std::optional<std::string>)> done) override {
        posted.push_back(n);
        done(std::nullopt);
    }
    std::vector<DesktopNotification> posted;
};

TEST(AttentionBoard, ListsWaitingFirstThenOldestFirst) {
    AttentionCenter center;
    FakeClock time;
    AttentionBoard board(center, time.clock());
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();

    // Marks one minute apart: a done at t, b waiting at t+1, c done at t+2, d waiting at t+3, and
    // a raised to waiting at t+4.
    board.mark(a, AttentionKind::done, "finished the refactor");
    time.now += 1min;
    board.mark(b, AttentionKind::waiting, "may I run rm?");
    time.now += 1min;
    board.mark(c, AttentionKind::done);
    time.now += 1min;
    board.mark(d, AttentionKind::waiting, "permission?");
    time.now += 1min;
    // Raised from done: waiting from now on.  The same mark again keeps its
    // start and takes the newer message; a lower one lowers nothing.
    board.mark(a, AttentionKind::waiting, "needs input");
    board.mark(b, AttentionKind::waiting, "may I run rm -rf build?");
    board.mark(d, AttentionKind::done, "done after all");

    auto entries = board.entries();
    ASSERT_EQ(entries.size(), 4u);
    // The expected order is b (t+1), d (t+3) and a (t+4), all waiting, then c, which is still
    // done.
    EXPECT_EQ(entries[0].leafID, b);
    EXPECT_EQ(entries[0].message, "may I run rm -rf build?");
    EXPECT_EQ(entries[1].leafID, d);
    EXPECT_EQ(entries[1].kind, AttentionKind::waiting);
    // d's lower mark kept its kind but still replaced its message.
    EXPECT_EQ(entries[1].message, "done after all");
    EXPECT_EQ(entries[2].leafID, a);
    // Raising a to waiting reset its start to t+4, the current time.
    EXPECT_EQ(entries[2].since, time.now);
    EXPECT_EQ(entries[3].leafID, c);
    // Three entries are waiting: b, d and a.
    EXPECT_EQ(board.waitingCount(), 3);
    EXPECT_EQ(center.kind({c}), AttentionKind::done);

    // Clearing through the board or in the center (the user looked at the
    // pane) takes the pane off the list; a mark set in the center directly
    // is listed from the moment the board sees it.
    board.clear(b);
    center.clear({d});
    time.now += 1min;
    Uuid e = Uuid::random();
    center.mark(e, AttentionKind::waiting);
    entries = board.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].leafID, a);
    EXPECT_EQ(entries[1].leafID, e);
    // e's start is the time of this entries() call, t+5, and not any earlier moment.
    EXPECT_EQ(entries[1].since, time.now);
    EXPECT_EQ(board.waitingCount(), 2);
    // Clearing through the board also clears the mark in the center.
    EXPECT_FALSE(center.kind({b}));
}

TEST(AttentionBoard, TextsOfTheList) {
    // A count of zero leaves the title bare; any other count is prefixed in parentheses.
    EXPECT_EQ(AttentionBoard::windowTitle("Korvid", 0), "Korvid");
    EXPECT_EQ(AttentionBoard::windowTitle("Korvid Dev", 3), "(3) Korvid Dev");

    struct {
        std::chrono::system_clock::duration elapsed;
        const char* text;
    } agoCases[] = {{-5s, "방금"},      {59s, "방금"},    {60s, "1분 전"},
                    {3599s, "59분 전"}, {2h, "2시간 전"}, {49h, "2일 전"}};
    for (const auto& c : agoCases)
        EXPECT_EQ(AttentionBoard::ago(c.elapsed), c.text);

    // Runs of whitespace collapse to one space and the ends are trimmed; the escape byte is
    // dropped but the characters after it are kept.
    EXPECT_EQ(AttentionBoard::oneLine("  line one\n\tline\x1b[31m two  "), "line one line [31m two");
    // The limit counts characters, not bytes: three Hangul syllables are kept and an ellipsis is
    // added, while "abc" exactly at the limit is left unchanged.
    EXPECT_EQ(AttentionBoard::oneLine("가나다라마", 3), "가나다…");
    EXPECT_EQ(AttentionBoard::oneLine("abc", 3), "abc");
}

TEST(ProgramAlerts, NotificationSequencesAndTheBellMarkPanesOutOfView) {
    AttentionCenter center;
    FakeClock time;
    AttentionBoard board(center, time.clock());
    RecordingNotifier notifier;
    ProgramAlerts::Settings settings{true, false, true};
    auto steady = std::chrono::steady_clock::time_point{};
    ProgramAlerts alerts(
        board, notifier, [&] { return settings; }, [&] { return steady; });
    Uuid hidden = Uuid::random(), visible = Uuid::random(), ringing = Uuid::random();

    // A notification from a hidden pane marks it waiting and posts, with the pane label as title;
    // a bell marks a hidden pane done; a visible pane gets neither.
    EXPECT_TRUE(alerts.notified(hidden, {"", "build finished"}, false, "web · server"));
    EXPECT_FALSE(alerts.notified(visible, {"Claude", "waiting"}, true, "web · agent"));
    alerts.bell(ringing, false);
    alerts.bell(visible, true);

    EXPECT_EQ(center.kind({hidden}), AttentionKind::waiting);
    EXPECT_EQ(center.kind({ringing}), AttentionKind::done);
    EXPECT_FALSE(center.kind({visible}));
    ASSERT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(notifier.posted[0].title, "web · server");
    EXPECT_EQ(notifier.posted[0].body, "build finished");
    EXPECT_EQ(notifier.posted[0].leafID, hidden.toString());
    EXPECT_EQ(board.entries()[0].message, "build finished");

    // At most one notification per pane in the gap; marks still follow.
    EXPECT_FALSE(alerts.notified(hidden, {"t", "again"}, false, "l"));
    steady += ProgramAlerts::minimumGap;
    EXPECT_TRUE(alerts.notified(hidden, {"t", "again"}, false, "l"));
    // Visible panes notify only when asked; notifications off posts nothing.
    settings.notifyWhenVisible = true;
    EXPECT_TRUE(alerts.notified(visible, {"Claude", "waiting"}, true, "l"));
    settings.notificationsEnabled = false;
    EXPECT_FALSE(alerts.notified(ringing, {"x", "y"}, false, "l"));
    // With notifications off the mark still follows, raising ringing from done to waiting.
    EXPECT_EQ(center.kind({ringing}), AttentionKind::waiting);
    // Three were posted: hidden twice and visible once.
    EXPECT_EQ(notifier.posted.size(), 3u);
}

TEST(ProgramAlerts, ReadsTheThreeSequenceForms) {
    EXPECT_EQ(ProgramAlerts::parseOsc9("Task done")->body, "Task done");
    EXPECT_FALSE(ProgramAlerts::parseOsc9("4;1;50"));
    EXPECT_FALSE(ProgramAlerts::parseOsc9(""));
    // Input that is not valid UTF-8 is rejected, as is empty input.
    EXPECT_FALSE(ProgramAlerts::parseOsc9("bad \xff"));

    Osc99Assembler osc99;
    auto simple = osc99.feed(";Hello");
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->title, "Hello");

    // Title and body in pieces under one id, the body in Base64.
    EXPECT_FALSE(osc99.feed("i=1:d=0;Build"));
    EXPECT_FALSE(osc99.feed("i=1:d=0; done"));
    auto pieces = osc99.feed("i=1:p=body:e=1;YWxsIGdyZWVu"); // "all green"
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->title, "Build done");
    EXPECT_EQ(pieces->body, "all green");

    EXPECT_FALSE(osc99.feed("i=2:p=?;"));           // a query
    EXPECT_FALSE(osc99.feed("i=3:e=1;not*base64")); // broken
    EXPECT_FALSE(osc99.feed("no metadata"));
    // Endless unfinished pieces are bounded.
    for (int i = 0; i < 1000; ++i)
        osc99.feed("i=" + std::to_string(i) + ":d=0;" + std::string(1000, 'x'));
    // Finishing id 999 still yields a notification whose title stays within maxBytes.
    auto after = osc99.feed("i=999;");
    ASSERT_TRUE(after);
    EXPECT_LE(after->title.size(), Osc99Assembler::maxBytes);
}

} // namespace
