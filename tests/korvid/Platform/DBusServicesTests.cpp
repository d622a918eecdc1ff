// The notification and keep-awake services against test servers on a
// private bus.  The servers live on a thread of their own, as a desktop's
// would live in another process, so blocking calls from the main thread are
// answered.

#include "korvid/Model/Agent/AwakeManager.h"
#include "korvid/Model/Agent/ClaudeNotificationManager.h"
#include "korvid/Model/Workspace/PaneLocator.h"
#include "korvid/Platform/DBusNotifier.h"
#include "korvid/Platform/ScreenSaverInhibitor.h"

#include "korvid/AgentFakes.h"
#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/Platform/QtTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <mutex>

using namespace korvid;
using namespace korvid::test;

namespace {

// The arguments of one Notify call that the tests check.
struct ReceivedNotification {
    QString app, summary, body;
    QStringList actions;
    QVariantMap hints;
};

// Exported slots run on the server thread while received() is read from the main thread, so both
// go through the lock. Notify returns 100 plus the count, so the first notification's id is 101,
// the id the signals below use.
class TestNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<ReceivedNotification> received() {
        std::lock_guard guard(lock);
        return notifications;
    }

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        std::lock_guard guard(lock);
        notifications.push_back({app, summary, body, actions, hints});
        return uint(100 + notifications.size());
    }
    QStringList GetCapabilities() { return {"actions", "body", "sound"}; }

private:
    std::mutex lock;
    std::vector<ReceivedNotification> notifications;
};

// Inhibit always returns cookie 7, and each call is logged as text for comparison.
class TestScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    std::vector<QString> calls() {
        std::lock_guard guard(lock);
        return log;
    }

public slots:
    uint Inhibit(const QString& app, const QString& reason) {
        std::lock_guard guard(lock);
        log.push_back("Inhibit " + app + " / " + reason);
        return 7;
    }
    void UnInhibit(uint cookie) {
        std::lock_guard guard(lock);
        log.push_back("UnInhibit " + QString::number(cookie));
    }

private:
    std::mutex lock;
    std::vector<QString> log;
};

// Two named connections to one private bus: the client is used by the code under test, and the
// server exports the test objects. Those objects live on serverThread, so their slots answer while
// the main thread blocks on a call.
class DBusServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        client = std::make_unique<QDBusConnection>(bus.connect("korvid-client"));
        server = std::make_unique<QDBusConnection>(bus.connect("korvid-server"));
        ASSERT_TRUE(client->isConnected());
        // The thread is started before the objects move to it, so their slots run there.
        serverThread.start();
        notifications.moveToThread(&serverThread);
        screenSaver.moveToThread(&serverThread);
    }
    // Connections are released and disconnected by name before the server thread stops.
    void TearDown() override {
        client.reset();
        server.reset();
        QDBusConnection::disconnectFromBus("korvid-client");
        QDBusConnection::disconnectFromBus("korvid-server");
        serverThread.quit();
        serverThread.wait();
    }

    // Claims the notifier's service name and exports every slot at its object path.
    void offerNotifications() {
        ASSERT_TRUE(server->registerService(DBusNotifier::service));
        ASSERT_TRUE(
            server->registerObject(DBusNotifier::path, &notifications, QDBusConnection::ExportAllSlots));
    }

    // Emits a signal from the server connection with the notifier's path and interface, as a
    // desktop notification server would.
    void emitFromServer(const char* name, const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(DBusNotifier::path, DBusNotifier::interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(server->send(signal));
    }

    PrivateBus bus;
    std::unique_ptr<QDBusConnection> client, server;
    QThread serverThread;
    TestNotificationServer notifications;
    TestScreenSaver screenSaver;
};

} // namespace

// The agent's pane sits in the second tab of the unselected project. A click on the notification
// must select that project and tab and focus the pane. Clicks on other ids or actions, or after
// the notification closes, must change nothing.
TEST_F(DBusServices, NotificationArrivesAndItsClickSelectsThePane) {
    // The workspace: the agent's pane is in the second tab of a project that
    // is not selected.
    ProjectsController projects;
    auto makeTab = [](Project& project, const std::string& title) {
        auto leaf = std::make_shared<PaneLeaf>();
        project.groups.firstLeaf()->tabs.add(
            std::make_shared<TabItem>(title, SplitTree<PaneLeaf>::leaf(leaf), leaf->id), true);
        return leaf;
    };
    auto other = std::make_shared<Project>("notes", "/n");
    makeTab(*other, "셸");
    auto work = std::make_shared<Project>("work", "/w");
    auto firstTab = makeTab(*work, "셸");
    auto agentPane = makeTab(*work, "에이전트");
    // Each add selected its new tab, so selecting index 0 leaves the agent's tab hidden.
    work->groups.firstLeaf()->tabs.select(0);
    projects.add(work, false);
    projects.add(other, true);

    DBusNotifier notifier(*client, "Korvid");
    // Reported as denied while no server owns the service, and as authorized once one does.
    EXPECT_EQ(notifier.authorizationStatus(), NotificationAuthorization::denied); // no server yet
    offerNotifications();
    EXPECT_EQ(notifier.authorizationStatus(), NotificationAuthorization::authorized);

    MemoryUserDefaults defaults;
    FakeEventSource receiver;
    ClaudeNotificationManager manager(defaults, "korvid.",
                                      HooksInstaller(Brand::Channel::release, AgentSettingsFile({}, {})),
                                      receiver, notifier, "Korvid");
    // The finder always answers with the agent's pane, so the test does not depend on processes.
    manager.leafFinder = [&](const ClaudeEvent&) {
        return std::optional<ClaudeNotificationManager::LeafMatch>({agentPane->id, "work · 에이전트"});
    };
    manager.isLeafVisible = [](const Uuid&) { return false; };
    manager.onJump = [&](const Uuid& id) { PaneLocator::select(projects, id); };

    LogCapture log;
    auto event = ClaudeEvent::parse(
        "{\"ppid\":9,\"payload\":" + readAgentFixture("interactive-Notification.json") + "}");
    ASSERT_TRUE(event);
    manager.handle(*event);
    // Posting is asynchronous, so the test waits for both the server's copy and the two log lines.
    ASSERT_TRUE(spinUntil([&] { return notifications.received().size() == 1 && log.lines().size() == 2; }));
    auto got = notifications.received()[0];
    EXPECT_EQ(got.app, "Korvid");
    EXPECT_EQ(got.summary, "Claude가 기다리고 있어요");
    EXPECT_EQ(got.body, "Claude is waiting for your input");
    EXPECT_TRUE(got.actions.contains("default"));
    EXPECT_EQ(got.hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "notify: 게시 시도 'Notification → work · 에이전트' — 권한 상태 2 (2=허용, 0=미결정, 1=거부)",
            "notify: 게시됨 'Notification → work · 에이전트'"}));

    // Clicks on other applications' notifications, or other actions, do
    // nothing; the default action of ours brings the pane forward.
    emitFromServer("ActionInvoked", {uint(555), QString("default")});
    // Id 555 is not one of ours, and 101 with action "other" is not the default action, so neither
    // changes the selection.
    emitFromServer("ActionInvoked", {uint(101), QString("other")});
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(projects.selectedID(), other->id);
    // The default action on our id 101 selects the project, its agent tab and the pane's focus,
    // leaving only the agent pane shown.
    emitFromServer("ActionInvoked", {uint(101), QString("default")});
    ASSERT_TRUE(spinUntil([&] { return projects.selectedID() == work->id; }));
    EXPECT_EQ(work->groups.firstLeaf()->tabs.selected()->focusedLeafID, agentPane->id);
    EXPECT_EQ(PaneLocator::shownLeafIDs(projects), std::vector<Uuid>{agentPane->id});
    EXPECT_NE(firstTab->id, agentPane->id);

    // A closed notification is forgotten.
    emitFromServer("NotificationClosed", {uint(101), uint(2)});
    // The selection is moved back first, so that staying on other proves the click on the closed
    // notification did nothing.
    projects.setSelectedID(other->id);
    emitFromServer("ActionInvoked", {uint(101), QString("default")});
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(projects.selectedID(), other->id);
}

TEST_F(DBusServices, KeepAwakeInhibitsAndReleases) {
    ScreenSaverInhibitor inhibitor(*client, "Korvid", 500);
    {
        AwakeManager awake(inhibitor, true);
        // No screen-saver service is registered yet, so the inhibit fails and nothing is held.
        awake.setClaudeCount(1); // no service: nothing held
        EXPECT_FALSE(awake.isHolding());
    }
    ASSERT_TRUE(server->registerService(ScreenSaverInhibitor::service));
    ASSERT_TRUE(server->registerObject("/ScreenSaver", &screenSaver, QDBusConnection::ExportAllSlots));

    AwakeManager awake(inhibitor, true);
    // A count of two makes a single Inhibit, whose cookie 7 becomes the assertion id. Dropping to
    // zero sends UnInhibit 7, and the calls list shows exactly those two.
    awake.setClaudeCount(2);
    EXPECT_TRUE(awake.isHolding());
    EXPECT_EQ(awake.assertionID(), 7u);
    awake.setClaudeCount(0);
    EXPECT_FALSE(awake.isHolding());
    EXPECT_EQ(screenSaver.calls(),
              (std::vector<QString>{"Inhibit Korvid / korvid: Claude 세션 진행 중", "UnInhibit 7"}));
}

#include "DBusServicesTests.moc"
