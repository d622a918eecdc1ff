#pragma once
// The agent companion put together: event intake, notifications, attention
// marks, presence, the session ledger, keep-awake, the agent process watch
// and the usage figures, wired to each other and to the workspace the way
// the application runs them.  The application owns one, sets the three
// callbacks that need its window (visibility, jump, ledger saves) and calls
// start() once.

#include "korvid/Model/Agent/AttentionCenter.h"
#include "korvid/Model/Agent/AwakeManager.h"
#include "korvid/Model/Agent/ClaudeNotificationManager.h"
#include "korvid/Model/Agent/ClaudePresence.h"
#include "korvid/Model/Agent/ClaudeSessionLedger.h"
#include "korvid/Model/Settings/UserDefaults.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Model/Workspace/ProjectsController.h"
#include "korvid/Model/Workspace/StatusBarModel.h"
#include "korvid/Platform/ClaudeEventReceiver.h"
#include "korvid/Platform/ClaudePaneFinder.h"
#include "korvid/Platform/ClaudeUsageMonitor.h"
#include "korvid/Platform/ClaudeWatcher.h"
#include "korvid/Platform/DBusNotifier.h"
#include "korvid/Platform/ProcessScanner.h"
#include "korvid/Platform/ScreenSaverInhibitor.h"

#include <QDBusConnection>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace korvid {

class AgentCompanion {
public:
    struct Options {
        Brand::Channel channel = Brand::Channel::dev;
        std::filesystem::path home;     // ~/.claude and ~/.korvid live here
        std::filesystem::path stateDir; // the channel's events folder lives here
        std::string defaultsPrefix;     // "korvid."
        std::string displayName;        // "Korvid"
        // Not connected until set (forRunningApplication uses the session
        // bus), so that building options never reaches a desktop by itself.
        QDBusConnection bus{QStringLiteral("korvid-unset")};
        // Null: the usage endpoint is not asked.
        std::unique_ptr<OAuthUsageClient> usageClient;
        std::chrono::milliseconds scanInterval{5000};

        // The running channel, the user's home, the session bus and the
        // real usage endpoint.
        static Options forRunningApplication();
    };

    AgentCompanion(ProjectsController& projects, UserDefaults& defaults, Options options);
    AgentCompanion(const AgentCompanion&) = delete;
    AgentCompanion& operator=(const AgentCompanion&) = delete;

    // Installs the hooks and starts the intake when notifications are on,
    // starts the 5-second agent scan and the usage monitor (which installs
    // the status-line tee on the release channel).
    void start();

    // A pane left the workspace: its marks and ledger entry go.
    void forgetPane(const Uuid& leafID);
    // Clears the marks of the panes the user now sees (call when the
    // window is active and key and the focus or selection changed).
    void clearVisibleAttention(const std::vector<Uuid>& shownLeafIDs) { attention.clear(shownLeafIDs); }

    // The agent hooks in the user's settings (for the settings window).
    const HooksInstaller& hooks() const { return hooks_; }
    // The desktop's notification service, for notifications that do not
    // come from the agent (a click still jumps to the pane).
    DesktopNotifier& notifier() { return notifier_; }

    // Set by the application.
    std::function<bool(const Uuid&)> isLeafVisible;
    std::function<void(const Uuid&)> onJump;
    std::function<void()> onLedgerChanged;
    // The notification or keep-awake switches changed (refresh a settings
    // window).
    std::function<void()> onSettingsStateChanged;

    AttentionCenter attention;
    ClaudePresence presence;
    ClaudeSessionLedger ledger;
    StatusBarModel statusBar;

private:
    ProjectsController& projects_;
    ProcessScanner scanner_;
    ClaudePaneFinder finder_{scanner_};
    ClaudeEventReceiver receiver_;
    HooksInstaller hooks_;
    DBusNotifier notifier_;
    ScreenSaverInhibitor inhibitor_;

public:
    ClaudeNotificationManager notifications;
    AwakeManager awake;
    ClaudeWatcher watcher;
    ClaudeUsageMonitor usage;

private:
    std::chrono::milliseconds scanInterval_;
};

} // namespace korvid
