// The workspace with the agent companion on a private session bus and a
// test notification service: an agent event from a pane in a background tab
// marks the pane, its tab and its project, posts one notification, and the
// notification's click brings the pane forward.

#include "korvid/App/WorkspaceController.h"
#include "korvid/Model/Workspace/ShellEnvironment.h"
#include "korvid/Platform/DBusNotifier.h"
#include "korvid/UI/MainWindow.h"
#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/TabGroupView.h"
#include "korvid/UI/TerminalPane.h"

#include "korvid/AgentFixtures.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QKeyEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace korvid {
namespace {

// A notification server exported on the private bus. It records each summary and returns ids that
// count from 101, which the click signal below relies on.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Returns a copy taken under the lock. Notify runs on the server thread while the test thread
    // reads.
    std::vector<QString> summaries() {
        std::lock_guard guard(lock);
        return received;
    }

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                const QStringList&, const QVariantMap&, int) {
        std::lock_guard guard(lock);
        received.push_back(summary);
        // The first notification gets id 101 and the second 102, so the test knows the id a click
        // must carry.
        return uint(100 + received.size());
    }
    // Listing "actions" in the capabilities answer lets a client send notifications with actions
    // to this service.
    QStringList GetCapabilities() { return {"actions", "body"}; }

private:
    std::mutex lock;
    std::vector<QString> received;
};

// Sends key presses only, with no releases: one per character, then a Return. Non-Return keys use
// the upper-case character's code as the key value.
void typeLine(QWidget* view, const std::string& line) {
    for (char c : line + "\r") {
        const QString text = QString(QChar(c));
        QKeyEvent down(QEvent::KeyPress, c == '\r' ? int(Qt::Key_Return) : int(QChar(c).toUpper().unicode()),
                       Qt::NoModifier, text);
        QCoreApplication::sendEvent(view, &down);
    }
}

TEST(WorkspaceAgent, AnEventMarksABackgroundPaneAndItsNotificationBringsItForward) {
    test::TempDir home;
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    auto server = bus.connect("korvid-test-server");
    QThread serverThread;
    NotificationService service;
    // Once the service object lives on serverThread, bus calls to its slots run there. That is why
    // summaries() and Notify share a mutex.
    serverThread.start();
    service.moveToThread(&serverThread);
    ASSERT_TRUE(server.registerService(DBusNotifier::service));
    ASSERT_TRUE(server.registerObject(DBusNotifier::path, &service, QDBusConnection::ExportAllSlots));

    // Turns notifications on through the same defaults file the controller is given below, under
    // the companion's "korvid-dev." prefix.
    JsonUserDefaults(home / "defaults.json").setBool("korvid-dev.notify.enabled", true);
    WorkspaceController::Options options;
    options.home = home.path().string();
    options.shell = grelmark::LoginShell{"/bin/sh", "-sh", options.home};
    options.environment =
        ShellEnvironment::build({"HOME=" + options.home}, [](std::string_view) { return false; });
    options.renderer = grelmark::RendererChoice::cpu;
    options.defaultsFile = home / "defaults.json";
    options.companion.channel = Brand::Channel::dev;
    options.companion.home = home.path();
    options.companion.stateDir = home / ".korvid-dev";
    options.companion.defaultsPrefix = "korvid-dev.";
    options.companion.displayName = "Korvid Dev";
    // A second connection to the same private bus, under its own name, so the app reaches the test
    // server as the notification service.
    options.companion.bus = bus.connect("korvid-test-app");
    {
        // Scoped so the controller is destroyed before the named connections are dropped and the
        // server thread stops.
        WorkspaceController c(std::move(options));
        c.start();
        auto dir = home / "work";
        std::filesystem::create_directories(dir);
        auto project = c.addProject(dir.string());
        auto agentTab = c.focusedTab();
        auto agentPane = c.focusedLeaf();
        auto* pane = WorkspaceController::paneView(*agentPane);
        ASSERT_TRUE(test::spinUntil([&] { return pane->shellPid() > 0; }));
        // The sleep runs as a child of the pane's shell; its pid is what the event names as its
        // parent process.
        typeLine(&pane->view(), "sleep 1000");
        ProcessScanner scanner;
        std::int32_t agent = 0;
        // Polls the shell's descendants until a process named sleep appears, then keeps its pid.
        ASSERT_TRUE(test::spinUntil([&] {
            for (const auto& p : ProcessScanner::descendants({pane->shellPid()}, scanner.snapshot()))
                if (p.comm == "sleep") agent = p.pid;
            return agent > 0;
        }));
        c.run(Command::newTab); // the agent's tab goes to the background
        ASSERT_NE(c.focusedTab(), agentTab);

        auto events = home / ".korvid-dev" / "events";
        // Written under a dot name and then renamed, so a watcher never reads a half-written
        // event. The first ppid is the sleep, a descendant of agentPane's shell, which ties the
        // event to that pane.
        test::writeFile(events / ".t", "{\"ppids\":[" + std::to_string(agent) + ",0,0],\"payload\":" +
                                           test::readAgentFixture("print-Stop.json") + "}");
        std::filesystem::rename(events / ".t", events / "1-1.json");
        ASSERT_TRUE(
            test::spinUntil([&] { return c.companion().attention.kind({agentPane->id}).has_value(); }));

        auto& bar = c.groupView(project->focusedGroup()->id)->bar();
        EXPECT_EQ(bar.buttonFor(agentTab->id)->attention(), AttentionKind::done);
        EXPECT_EQ(bar.buttonFor(c.focusedTab()->id)->attention(), std::nullopt);
        bool outlined = false;
        for (auto* mark : c.window().sidebar().marks())
            if (mark->project() == project) outlined = mark->attention() == AttentionKind::done;
        EXPECT_TRUE(outlined);
        // Waits for one notification, then 200 ms more to show that no second one follows for the
        // same event.
        ASSERT_TRUE(test::spinUntil([&] { return service.summaries().size() == 1; }));
        test::spinFor(std::chrono::milliseconds(200));
        EXPECT_EQ(service.summaries().size(), 1u);

        // The click on the notification selects the pane's tab and focuses it.
        auto click = QDBusMessage::createSignal(DBusNotifier::path, DBusNotifier::interface, "ActionInvoked");
        // 101 is the id the service returned for the first notification; "default" is the action
        // key.
        click.setArguments({uint(101), QString("default")});
        ASSERT_TRUE(server.send(click));
        ASSERT_TRUE(test::spinUntil([&] { return c.focusedTab() == agentTab; }));
        EXPECT_EQ(c.focusedLeaf(), agentPane);

        // The pane the user looks at gets neither a mark nor a notification.
        ASSERT_TRUE(c.window().isActiveWindow());
        {
            // Clearing first means any mark found afterwards can only come from the second event.
            c.companion().attention.clear({agentPane->id});
            test::writeFile(events / ".t", "{\"ppids\":[" + std::to_string(agent) + ",0,0],\"payload\":" +
                                               test::readAgentFixture("interactive-Notification.json") + "}");
            std::filesystem::rename(events / ".t", events / "2-1.json");
            // The file disappearing shows the event was taken. The 300 ms after gives a mark or a
            // notification time to appear if one were made.
            ASSERT_TRUE(test::spinUntil([&] { return !std::filesystem::exists(events / "2-1.json"); }));
            test::spinFor(std::chrono::milliseconds(300));
            EXPECT_EQ(c.companion().attention.kind({agentPane->id}), std::nullopt);
            EXPECT_EQ(service.summaries().size(), 1u);
        }
    }
    // The connections were opened under names, so they are dropped by those names. Only after that
    // is the thread serving the service stopped.
    QDBusConnection::disconnectFromBus("korvid-test-server");
    QDBusConnection::disconnectFromBus("korvid-test-app");
    serverThread.quit();
    serverThread.wait();
}

} // namespace
} // namespace korvid

#include "WorkspaceAgentTests.moc"
