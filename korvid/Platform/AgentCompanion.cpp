/*
 * Assembles the agent companion from Options. The constructor builds each part in member
 * declaration order, so notifications can take the hooks, receiver and notifier that were already
 * built. It then links the parts with lambdas that capture this. Process scans feed keep-awake,
 * the status bar and presence; agent events feed attention marks, the ledger and presence; usage
 * figures feed the status bar. Application callbacks are called only when they are set, and
 * start() then runs the three sources.
 */
#include "korvid/Platform/AgentCompanion.h"

#include "korvid/Model/Agent/ClaudeCredentials.h"

namespace korvid {

// Fills every field from Brand, uses the session bus, and gives the usage client the credentials
// path under the user's home; scanInterval keeps its 5000 ms default.
AgentCompanion::Options AgentCompanion::Options::forRunningApplication() {
    Options options;
    options.channel = Brand::channel();
    options.home = Brand::userPaths().home;
    options.stateDir = Brand::stateDir();
    options.defaultsPrefix = Brand::defaultsPrefix();
    options.displayName = std::string(Brand::displayName());
    options.bus = QDBusConnection::sessionBus();
    options.usageClient = std::make_unique<OAuthUsageClient>(ClaudeCredentials::defaultPath(options.home));
    return options;
}

namespace {

// The settings file under home, with a backup path derived from both that settings path and the
// channel.
HooksInstaller hooksFor(const AgentCompanion::Options& options) {
    auto settings = AgentSettingsFile::defaultPath(options.home);
    return HooksInstaller(options.channel, AgentSettingsFile(settings, AgentSettingsFile::backupPath(
                                                                           settings, options.channel)));
}

} // namespace

AgentCompanion::AgentCompanion(ProjectsController& projects, UserDefaults& defaults, Options options)
    : projects_(projects), receiver_(options.stateDir / "events"), hooks_(hooksFor(options)),
      notifier_(options.bus, QString::fromStdString(options.displayName)),
      inhibitor_(options.bus, QString::fromStdString(options.displayName)),
      notifications(defaults, options.defaultsPrefix, hooks_, receiver_, notifier_, options.displayName),
      awake(inhibitor_, AwakeManager::autoEnabledSetting(defaults, options.defaultsPrefix)),
      watcher(scanner_, [this] { return ClaudePaneFinder::shellPids(projects_); }),
      usage(StatusLineTee::Paths::forHome(options.home), options.channel == Brand::Channel::release,
            std::move(options.usageClient)),
      scanInterval_(options.scanInterval) {
    notifications.leafFinder = [this](const ClaudeEvent& event) { return finder_.find(projects_, event); };
    // An unset application callback counts as not visible.
    notifications.isLeafVisible = [this](const Uuid& id) { return isLeafVisible && isLeafVisible(id); };
    notifications.onJump = [this](const Uuid& id) {
        if (onJump) onJump(id);
    };
    notifications.onAttention = [this](const Uuid& id, AttentionKind kind) { attention.mark(id, kind); };
    notifications.onSessionObserved = [this](const Uuid& id, const std::string& session) {
        ledger.observe(id, session);
        presence.mark(id);
    };
    notifications.onStateChanged = [this] {
        if (onSettingsStateChanged) onSettingsStateChanged();
    };
    ledger.onChanged = [this] {
        if (onLedgerChanged) onLedgerChanged();
    };
    awake.onStateChanged = [this] {
        // The hold state is pushed to the status bar on every awake change, not only when the
        // agent count moves.
        statusBar.setKeepAwake(awake.isHolding());
        if (onSettingsStateChanged) onSettingsStateChanged();
    };
    watcher.onChange = [this](int count) {
        // The count goes to the awake manager before isHolding is read, so the status bar shows
        // the hold that follows from the new count.
        awake.setClaudeCount(count);
        statusBar.setClaudeCount(count);
        statusBar.setKeepAwake(awake.isHolding());
    };
    watcher.onPresence = [this](const std::unordered_set<std::int32_t>& shells) {
        presence.replace(ClaudePaneFinder::leafIDs(projects_, shells));
    };
    usage.onUpdate = [this](const ClaudeUsage& figures) {
        statusBar.setUsage(figures, std::chrono::system_clock::now());
    };
    statusBar.onRefreshRequested = [this] { usage.refresh(); };
}

void AgentCompanion::start() {
    notifications.startIfEnabled();
    watcher.start(scanInterval_);
    usage.start();
}

void AgentCompanion::forgetPane(const Uuid& leafID) {
    attention.clear({leafID});
    ledger.forget(leafID);
}

} // namespace korvid
