/*
 * Drives ClaudeNotificationManager through a fixture wired to fakes: in-memory defaults, a fake
 * event source, a recording notifier and a temporary home holding the settings file the hooks
 * installer edits. handle maps each event to a pane through leafFinder and reports the session id.
 * For a hidden pane it marks attention and posts; for a visible pane it posts only when
 * whenVisible is on. setEnabled and resetToDefaults install or remove the hooks and start or stop
 * the receiver, and the log lines are checked word for word.
 */
#include "korvid/Model/Agent/ClaudeNotificationManager.h"

#include "korvid/AgentFakes.h"
#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

using namespace korvid;
using namespace korvid::test;

namespace {

constexpr auto release = Brand::Channel::release;

struct NotificationManagerFixture : ::testing::Test {
    NotificationManagerFixture() {
        // Only events whose first pid is 77 map to the fixture leaf, with a fixed pane label; any
        // other first pid counts as an unknown pane.
        manager.leafFinder =
            [this](const ClaudeEvent& e) -> std::optional<ClaudeNotificationManager::LeafMatch> {
            if (e.claudePids.empty() || e.claudePids[0] != 77) return std::nullopt;
            return ClaudeNotificationManager::LeafMatch{leaf, "work · 터미널"};
        };
        // A leaf is visible only when a test sets visible to it; visible starts empty, so by
        // default the leaf is hidden.
        manager.isLeafVisible = [this](const Uuid& id) { return id == visible; };
        manager.onAttention = [this](const Uuid& id, AttentionKind kind) { attention.mark(id, kind); };
        // Every reported session id is collected, and each one must belong to the fixture leaf.
        manager.onSessionObserved = [this](const Uuid& id, const std::string& session) {
            sessions.push_back(session);
            EXPECT_EQ(id, leaf);
        };
    }

    // Wraps a recorded payload with the given pid first, then 1 and 0; parse drops the 0, so the
    // event lists [pid, 1]. A failed parse flags the test and returns an empty event so the test
    // can go on.
    ClaudeEvent event(const std::string& fixture, std::int32_t pid = 77) {
        auto parsed = ClaudeEvent::parse("{\"ppids\":[" + std::to_string(pid) +
                                         ",1,0],\"payload\":" + readAgentFixture(fixture) + "}");
        EXPECT_TRUE(parsed) << fixture;
        return parsed.value_or(ClaudeEvent{});
    }

    // Members are built in declaration order, so home and settings exist before the manager's
    // installer is constructed from them.
    TempDir home;
    std::filesystem::path settings = AgentSettingsFile::defaultPath(home.path());
    MemoryUserDefaults defaults;
    FakeEventSource receiver;
    RecordingNotifier notifier;
    ClaudeNotificationManager manager{
        defaults,
        "korvid.",
        HooksInstaller(release,
                       AgentSettingsFile(settings, AgentSettingsFile::backupPath(settings, release))),
        receiver,
        notifier,
        "Korvid"};
    Uuid leaf = Uuid::random();
    std::optional<Uuid> visible;
    AttentionCenter attention;
    std::vector<std::string> sessions;
};

} // namespace

TEST_F(NotificationManagerFixture, HiddenPaneGetsMarkAndNotification) {
    LogCapture log;
    manager.handle(event("interactive-Stop.json"));
    manager.handle(event("interactive-Notification.json"));
    // The second Stop leaves the leaf waiting because attention never lowers waiting, but it still
    // posts, giving three posts in all.
    manager.handle(event("interactive-Stop.json"));

    EXPECT_EQ(attention.kind({leaf}), AttentionKind::waiting);
    ASSERT_EQ(notifier.posted.size(), 3u);
    EXPECT_EQ(notifier.posted[0].title, "Claude 응답 완료");
    EXPECT_EQ(notifier.posted[0].body, "work · 터미널");
    // Stop posts are silent. The waiting post plays a sound by default and carries the leaf id as
    // a string for click handling.
    EXPECT_FALSE(notifier.posted[0].sound);
    EXPECT_EQ(notifier.posted[1].title, "Claude가 기다리고 있어요");
    EXPECT_EQ(notifier.posted[1].body, "Claude is waiting for your input");
    EXPECT_TRUE(notifier.posted[1].sound);
    EXPECT_EQ(notifier.posted[1].leafID, leaf.toString());
    // Each post carries a distinct identifier, even for the same leaf.
    EXPECT_NE(notifier.posted[0].identifier, notifier.posted[1].identifier);
    EXPECT_EQ(sessions, std::vector<std::string>(3, "c35f5a1a-6b96-452f-bdbe-571b93d2c9d0"));
    // Every post attempt first logs the authorization status the notifier reports, here 2, then a
    // line once the post succeeds.
    const std::string attempt = " — 권한 상태 2 (2=허용, 0=미결정, 1=거부)";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "notify: 게시 시도 'Stop → work · 터미널'" + attempt,
                               "notify: 게시됨 'Stop → work · 터미널'",
                               "notify: 게시 시도 'Notification → work · 터미널'" + attempt,
                               "notify: 게시됨 'Notification → work · 터미널'",
                               "notify: 게시 시도 'Stop → work · 터미널'" + attempt,
                               "notify: 게시됨 'Stop → work · 터미널'",
                           }));

    // Without a message the waiting notification names the pane; without
    // the sound switch it is silent.
    defaults.setBool("korvid.notify.sound", false);
    auto quiet = event("interactive-Notification.json");
    // With no message, the waiting post's body falls back to the pane label from leafFinder.
    quiet.message.reset();
    manager.handle(quiet);
    EXPECT_EQ(notifier.posted.back().body, "work · 터미널");
    EXPECT_FALSE(notifier.posted.back().sound);
}

TEST_F(NotificationManagerFixture, VisiblePaneFollowsTheWhenVisibleSwitch) {
    visible = leaf;
    {
        LogCapture log;
        manager.handle(event("manual-tool-Notification.json"));
        EXPECT_TRUE(notifier.posted.empty());
        EXPECT_TRUE(attention.leafKinds().empty());
        // A visible pane with whenVisible off gets no post and no mark, and a single skip line is
        // logged.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"notify: 보고 있는 pane — 생략"}));
    }
    defaults.setBool("korvid.notify.whenVisible", true);
    manager.handle(event("manual-tool-Notification.json"));
    ASSERT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(notifier.posted[0].body, "Claude needs your permission");
    // With whenVisible on, the visible pane gets a post whose body is the event's message, but
    // still no attention mark.
    EXPECT_TRUE(attention.leafKinds().empty());
}

TEST_F(NotificationManagerFixture, OtherEventsAndUnknownPanes) {
    LogCapture log;
    // SessionStart and SessionEnd only report their session ids: nothing is posted and nothing is
    // marked.
    manager.handle(event("resume-SessionStart.json"));
    manager.handle(event("print-SessionEnd.json"));
    EXPECT_EQ(sessions, (std::vector<std::string>{"1f78eabf-563a-4d1b-8672-bda1cb3a9784",
                                                  "5e167d71-7b00-4af6-a26d-139db6b47a27"}));
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_TRUE(attention.leafKinds().empty());

    // Pid 501 maps to no pane, so the event is dropped with a log line naming every pid and the
    // cwd, which shows as - once cwd is cleared. sessions stays at 2, so no session id is reported
    // for a dropped event.
    auto lost = event("print-Stop.json", 501);
    lost.claudePids.push_back(480);
    manager.handle(lost);
    lost.cwd.reset();
    manager.handle(lost);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "notify: pane 매핑 실패 → 드롭 (pids=[501, 1, 480], cwd=/home/dev/work)",
                               "notify: pane 매핑 실패 → 드롭 (pids=[501, 1, 480], cwd=-)"}));
    EXPECT_EQ(sessions.size(), 2u);
}

TEST_F(NotificationManagerFixture, SwitchInstallsHooksAndStartsIntake) {
    int stateChanges = 0;
    manager.onStateChanged = [&] { ++stateChanges; };
    // While the switch is off in defaults, startIfEnabled neither starts the receiver nor writes
    // the settings file.
    manager.startIfEnabled();
    EXPECT_FALSE(receiver.started());
    EXPECT_FALSE(std::filesystem::exists(settings));

    LogCapture log;
    // Enabling installs the hooks into the settings file and starts the receiver, whose onEvent
    // then feeds handle.
    manager.setEnabled(true);
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_TRUE(receiver.started());
    EXPECT_EQ(HooksInstaller(release, AgentSettingsFile(settings, {})).status().events.at("Stop"),
              HooksInstaller::EventState::installed);
    ASSERT_TRUE(receiver.onEvent);
    receiver.onEvent(event("print-Stop.json"));
    EXPECT_EQ(notifier.posted.size(), 1u);

    defaults.setBool("korvid.notify.whenVisible", true);
    // resetToDefaults turns notifications off, clears whenVisible, leaves sound on, stops the
    // receiver and removes the hooks. Because the file held only these hooks, it is left as an
    // empty object. stateChanges counts one change for the enable and one for the reset.
    manager.resetToDefaults();
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_FALSE(manager.notifiesWhenVisible());
    EXPECT_TRUE(manager.playsSound());
    EXPECT_FALSE(receiver.started());
    EXPECT_EQ(nlohmann::json::parse(readFile(settings)), nlohmann::json::object());
    EXPECT_EQ(stateChanges, 2);
    auto lines = log.lines();
    EXPECT_EQ(lines.front(), "notify: 권한 허용");
    EXPECT_EQ(lines.back(), "hooks: 제거 완료");

    manager.resetToDefaults(); // already off: only reports
    EXPECT_EQ(stateChanges, 3);
}

TEST_F(NotificationManagerFixture, ClickJumpsAndTestNotification) {
    std::vector<Uuid> jumps;
    manager.onJump = [&](const Uuid& id) { jumps.push_back(id); };
    // onActivated jumps only when the identifier parses as a Uuid; "not a uuid" is ignored.
    notifier.onActivated(leaf.toString());
    notifier.onActivated("not a uuid");
    EXPECT_EQ(jumps, std::vector<Uuid>{leaf});

    LogCapture log;
    notifier.status = NotificationAuthorization::denied;
    notifier.failure = "no server";
    // With permission denied and posting set to fail, the test notification is still attempted.
    // The log gets one line for the denied status, one attempt line with status 1 and one failure
    // line carrying the notifier's message.
    manager.sendTestNotification();
    ASSERT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(notifier.posted[0].title, "Korvid 테스트 알림");
    EXPECT_EQ(notifier.posted[0].body, "이게 보이면 알림 권한·표시는 정상입니다");
    EXPECT_TRUE(notifier.posted[0].sound);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"notify: 테스트 — 권한 거부",
                                        "notify: 게시 시도 '테스트' — 권한 상태 1 (2=허용, 0=미결정, 1=거부)",
                                        "notify: 게시 실패 — no server"}));
}
