/*
 * Builds and drives the workspace window: it turns the model of projects, tab groups, tabs and
 * panes into Qt widgets, routes keys and menu commands to model operations, and sends model
 * changes back out as view refreshes and session saves. The constructor builds the companion,
 * attention, alert, settings and update helpers without any widgets. start() must run next: it
 * creates the window, restores the saved session while holding shells back, installs callbacks,
 * timers and event filters, and shows the window. requestQuit saves the session before it ends the
 * shells, and the destructor removes panes before the window.
 */
#include "korvid/App/WorkspaceController.h"

#include "korvid/App/AttentionWiring.h"
#include "korvid/App/LinkOpener.h"
#include "korvid/App/ProgramAlertsWiring.h"
#include "korvid/App/SettingsWiring.h"
#include "korvid/App/ShellStartQueue.h"
#include "korvid/App/X11ShortcutFilter.h"

#include "korvid/Model/Settings/FontDefaults.h"
#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Model/Workspace/DropPaths.h"
#include "korvid/Model/Workspace/SessionSnapshotFile.h"
#include "korvid/Model/Workspace/SessionSnapshotWorkspace.h"
#include "korvid/Model/Workspace/ShellEnvironment.h"
#include "korvid/Platform/ImeTrace.h"
#include "korvid/Platform/PtyTrace.h"
#include "korvid/Platform/UpdateController.h"
#include "korvid/UI/FileTreeWidget.h"
#include "korvid/UI/FileViewerWidget.h"
#include "korvid/UI/MainWindow.h"
#include "korvid/UI/PaneGrabHandle.h"
#include "korvid/UI/SidebarWidget.h"
#include "korvid/UI/SplitWidgets.h"
#include "korvid/UI/StatusBarWidget.h"
#include "korvid/UI/TabGroupView.h"
#include "korvid/UI/TerminalPane.h"
#include "korvid/UI/WorkspaceSettingsSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

namespace korvid {

namespace {

// Replaces a leading home directory with ~ only where a path component ends. With home /home/u,
// the path /home/u gives ~ and /home/u/src gives ~/src. The path /home/user2 stays unchanged
// because the character after the home prefix is not a slash. An empty home leaves every path as
// it is.
std::string homeShortened(const std::string& path, const std::string& home) {
    if (!home.empty() && path == home) return "~";
    if (!home.empty() && path.starts_with(home + "/")) return "~" + path.substr(home.size());
    return path;
}

// Reads a process's working directory from the Linux /proc/<pid>/cwd symlink. A PID of zero or
// below, which a shell that has not started reports, gives nullopt without touching the
// filesystem. Any error reading the link also gives nullopt, so callers never see a guessed path.
std::optional<std::string> currentDirectoryOf(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    std::error_code error;
    auto link = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    if (error) return std::nullopt;
    return link.string();
}

// Dropped or pasted files as quoted shell words (the bytes of their names
// on disk), and dropped text without the bytes that could end a paste.
std::optional<QString> quotedDropText(const QMimeData& data) {
    // Only local-file URLs are collected. Once at least one is found, the text part of the data is
    // ignored completely.
    std::vector<DropPaths::Item> items;
    for (const auto& url : data.urls())
        if (url.isLocalFile())
            items.push_back(DropPaths::Item::file(QFile::encodeName(url.toLocalFile()).toStdString()));
    // With no local files, plain text is the fallback. Missing or empty text means there is
    // nothing to insert.
    if (items.empty()) {
        if (!data.hasText() || data.text().isEmpty()) return std::nullopt;
        items.push_back(DropPaths::Item::text(data.text().toStdString()));
    }
    auto text = DropPaths::text(items);
    // DropPaths can filter everything out. An empty result is reported as nullopt, so the paste
    // command falls back to the clipboard's plain text.
    if (text.empty()) return std::nullopt;
    return QString::fromStdString(text);
}

// The save delay on the event loop.
class QtSaveTimer final : public SaveTimer {
public:
    QtSaveTimer() {
        timer_.setSingleShot(true);
        // The connection belongs to the member timer, so it ends with the object and cannot call
        // into a destroyed instance.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fire_) fire_();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(delay);
    }
    // Stopping keeps fire_. A later timeout calls it only after a new start.
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

} // namespace

// Gathers from the running process what the controller needs: the config file and its parsed
// contents, the environment, the login shell, the paths, the update feed, the fonts and the trace
// settings.
WorkspaceController::Options WorkspaceController::Options::forRunningApplication() {
    Options options;
    options.configFile = Brand::configDir() / KorvidConfig::fileName;
    options.config = KorvidConfig::load(options.configFile);
    options.environment = ShellEnvironment::forThisProcess();
    options.shell = grelmark::loginShell();
    // The login shell's home comes first. The platform user paths are used only when it is empty.
    options.home = options.shell.home.empty() ? Brand::userPaths().home.string() : options.shell.home;
    // Only the exact config value cpu forces the CPU renderer. Any other value, empty included,
    // selects automatic.
    options.renderer = options.config.renderer == "cpu" ? grelmark::RendererChoice::cpu
                                                        : grelmark::RendererChoice::automatic;
    options.defaultsFile = JsonUserDefaults::defaultPath();
    options.sessionFile = Brand::configDir() / "session.json";
    options.companion = AgentCompanion::Options::forRunningApplication();
    options.developMenu = Brand::channel() == Brand::Channel::dev;
    options.updateFeed = UpdateCheck::configuredFeed();
    options.fonts = FontSetup::forRunningApplication();
    // Tracing is opt-in through environment variables. When they are unset, both trace fields keep
    // their default values.
    if (const char* trace = std::getenv(PtyTrace::variable)) options.ptyTraceDirectory = trace;
    if (const char* trace = std::getenv(ImeTrace::variable)) options.imeTraceFile = trace;
    return options;
}

// Builds the helpers in dependency order. attention_ needs companion_, programAlerts_ needs
// attention_'s board, and settings_ needs companion_ and the defaults. No widget exists yet, so
// each callback here that touches the window checks for it or runs only after start().
WorkspaceController::WorkspaceController(Options options)
    : options_(std::move(options)), initialFontSize_(options_.config.fontSize),
      defaults_(options_.defaultsFile) {
    workspace_ = std::make_unique<Workspace>(projects_, hooks());
    startRenderer_ = options_.renderer;
    // Copied before the next line moves options_.companion into the companion, because the
    // moved-from options can no longer be relied on for the prefix.
    const std::string defaultsPrefix = options_.companion.defaultsPrefix;
    companion_ = std::make_unique<AgentCompanion>(projects_, defaults_, std::move(options_.companion));
    attention_ =
        std::make_unique<AttentionWiring>(*companion_, projects_, [this](const Uuid& id) { jumpTo(id); });
    ProgramAlertsWiring::Pane alertPanes;
    // Reads companion_->isLeafVisible when called. start() sets it later, and until then every
    // pane counts as not visible.
    alertPanes.isVisible = [this](const Uuid& id) {
        return companion_->isLeafVisible && companion_->isLeafVisible(id);
    };
    // An alert is labelled with the project name and the tab title. A pane that no longer belongs
    // to any project gets an empty label.
    alertPanes.label = [this](const Uuid& id) {
        auto where = PaneLocator::locate(projects_, id);
        return where ? where->project->name() + " · " + where->tab->title() : std::string();
    };
    programAlerts_ = std::make_unique<ProgramAlertsWiring>(attention_->board(), companion_->notifier(),
                                                           companion_->notifications, std::move(alertPanes));
    settings_ = std::make_unique<SettingsWiring>(
        *companion_, defaults_, defaultsPrefix, options_.configFile.string(), options_.config,
        [this](const KorvidConfig& config) { applyConfig(config); }, std::move(options_.fonts),
        [this] { fontsDidChange(); });
    updates_ = std::make_unique<UpdateController>(options_.updateFeed, Brand::version());
    connect(updates_.get(), &UpdateController::finished, this,
            [this](const UpdateCheckResult& result) { showUpdateResult(result); });
    // The update action exists only after start() has built the menus, so both the window and the
    // action are checked.
    connect(updates_.get(), &UpdateController::menuStateChanged, this, [this](bool enabled) {
        if (!window_) return;
        if (auto* action = window_->action(Command::checkForUpdates)) action->setEnabled(enabled);
    });
    auto log = [](const std::string& line) { AppLog::write(line); };
    ptyTrace_ = PtyTrace::open(options_.ptyTraceDirectory, log);
    imeTrace_ = ImeTrace::open(options_.imeTraceFile, log);
    saveTimer_ = std::make_unique<QtSaveTimer>();
    // Saves are debounced. Model changes reach saveScheduler_, which arms saveTimer_ and later
    // calls saveSession.
    saveScheduler_ = std::make_unique<SessionSaveScheduler>(*saveTimer_, [this] { saveSession(); });
    shellStarts_ = std::make_unique<ShellStartQueue>();
    // pasteText and confirm are replaceable function members. The defaults set here quote drops
    // and pastes through quotedDropText and ask questions with a modal warning box.
    pasteText = quotedDropText;
    confirm = [this](const QString& message, const QString& detail) {
        return confirmWithDialog(window_.get(), message, detail);
    };
}

// Stops every event source first (the event filters, both timers and the pending debounced save)
// so no callback can reach a controller that is half destroyed.
WorkspaceController::~WorkspaceController() {
    qApp->removeEventFilter(this);
    if (x11Shortcuts_) qApp->removeNativeEventFilter(x11Shortcuts_.get());
    cwdTimer_.stop();
    periodicSave_.stop();
    saveTimer_->cancel();
    // Panes end before the window that shows them; their widgets and the
    // viewers and group views go now, not on a later turn of the loop.
    for (const auto& project : projects_.projects()) {
        // Each project ends its panes' processes before the pane widgets are deleted, for every
        // tab of every project, not just the shown one.
        project->terminateAllPanes();
        for (const auto& tab : project->allTabs())
            for (const auto& leaf : tab->panes())
                delete paneView(*leaf);
    }
    // Helpers are reset in the reverse of the order the constructor built them.
    updates_.reset();
    settings_.reset();
    programAlerts_.reset();
    attention_.reset();
    // Deleting a null pointer does nothing, so entries whose widget is already gone are harmless
    // here.
    for (auto& [id, viewer] : viewers_)
        delete viewer.data();
    for (auto& [id, view] : groupViews_)
        delete view.data();
    window_.reset();
    // Runs pending deleteLater requests, for example from forgetTab and rebuildWorkArea, now,
    // while the objects they touch still exist, instead of on an event-loop turn that may never
    // come.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The Workspace calls back through these hooks to create terminal leaves, wire new groups and
// leaves, forget closed panes and rebuild views. Each lambda captures this. workspace_ is owned by
// the controller, so the Workspace cannot outlive it.
WorkspaceHooks WorkspaceController::hooks() {
    WorkspaceHooks h;
    h.makeLeaf = [this](const std::optional<std::string>& directory) { return makeLeaf(directory); };
    h.wireGroup = [this](TabGroup& group, Project& project) { wireGroup(group, project); };
    h.wireLeaf = [this](PaneLeaf& leaf, TabItem& tab, Project& project) { wireLeaf(leaf, tab, project); };
    h.forgetPane = [this](const Uuid& id) { forgetPane(id); };
    h.rebuildWorkArea = [this](Project& project) { rebuildWorkArea(project); };
    h.rebuildContent = [this](TabGroup& group, Project& project) { rebuildContent(group, project); };
    return h;
}

// ---- Start-up ----

void WorkspaceController::start() {
    // The sidebar and status bar read shared state owned by the companion and the controller. The
    // window is built around them.
    sidebar_ = new SidebarWidget(projects_, companion_->attention, fileSelection_);
    statusBar_ = new StatusBarWidget(companion_->statusBar);
    window_ = std::make_unique<MainWindow>(sidebar_, statusBar_);
    window_->setWindowTitle(
        QString::fromUtf8(Brand::displayName().data(), qsizetype(Brand::displayName().size())));
    window_->onCommand = [this](Command command) { run(command); };
    window_->onCloseRequested = [this] { return requestQuit(); };
    connect(sidebar_, &SidebarWidget::fileOpened, this,
            [this](const QString& path) { openViewer(path.toStdString()); });
    connect(sidebar_, &SidebarWidget::focusReturned, this, [this] { refocusActiveSurface(); });
    // Shows the first sidebar state before onChange is installed, so this first call does not
    // schedule a save.
    window_->showSidebar(sidebarState_);
    sidebarState_.onChange = [this] {
        window_->showSidebar(sidebarState_);
        sidebar_->refresh();
        scheduleSave();
    };
    window_->onSidebarWidthDragged = [this](double width) { sidebarState_.setWidth(width); };
    window_->onSidebarDividerClicked = [this] { toggleSidebar(); };

    // Any change to the project list re-installs onChange on every project, which is harmless for
    // projects already wired. It then refreshes the sidebar and schedules a save.
    projects_.onProjectsChanged = [this] {
        for (const auto& project : projects_.projects())
            wireProject(*project);
        sidebar_->refresh();
        scheduleSave();
    };
    // Selecting another project rebuilds the whole work area for it. A project with no tabs gets a
    // first tab, and attention on panes now in view is cleared.
    projects_.onSelectionChanged = [this] {
        refreshChrome();
        auto project = projects_.selected();
        if (!project) return;
        rebuildWorkArea(*project);
        if (project->allTabs().empty()) workspace_->openNewTab(*project);
        clearVisibleAttention();
    };
    projects_.onAddRequested = [this] { addProjectViaDialog(); };
    projects_.onSettingsRequested = [this](Project& project) { showWorkspaceSettings(project); };
    projects_.onDeleteRequested = [this](Project& project) { deleteProject(project); };
    projects_.onFolderDropped = [this](const std::string& folder) { addProject(folder); };
    projects_.onFileOpen = [this](const std::string& file) { openViewer(file); };

    std::vector<MainWindow::MenuSpec> menus = {
        {"menu.file",
         {Command::newTab, Command::newProject, Command::closePane, Command::findFile, std::nullopt,
          Command::splitRight, Command::splitDown, Command::splitGroupRight, Command::splitGroupDown,
          std::nullopt, Command::openSettings, Command::checkForUpdates, std::nullopt, Command::quit}},
        {"menu.edit", {Command::copy, Command::paste, Command::selectAll}},
        {"menu.view",
         {Command::toggleSidebar, std::nullopt, Command::fontLarger, Command::fontSmaller,
          Command::fontReset}},
        {"menu.window",
         {Command::nextTab,         Command::previousTab,  Command::renameTab,     std::nullopt,
          Command::nextPane,        Command::previousPane, Command::focusLeft,     Command::focusRight,
          Command::focusUp,         Command::focusDown,    std::nullopt,           Command::nextProject,
          Command::previousProject, std::nullopt,          Command::attentionList, std::nullopt,
          Command::selectTab1,      Command::selectTab2,   Command::selectTab3,    Command::selectTab4,
          Command::selectTab5,      Command::selectTab6,   Command::selectTab7,    Command::selectTab8,
          Command::selectTab9}},
    };
    // The extra menu, with its test-notification command, exists only on the dev channel.
    if (options_.developMenu) menus.push_back({"menu.develop", {Command::testNotification}});
    window_->buildMenus(menus);
    updates_->startIfConfigured();
    // The file menu lists checkForUpdates, so buildMenus has created its action by now.
    window_->action(Command::checkForUpdates)->setEnabled(updates_->menuItemEnabled());
    // Hooks the caller set before start() are kept. Only missing hooks get these defaults.
    if (!onOpenSettings) onOpenSettings = [this] { settings_->open(); };
    if (!onOpenAttentionList) onOpenAttentionList = [this] { attention_->open(window_.get()); };

    // The shown panes' shells start when their tabs are shown (below); the
    // others a moment later.
    holdShells_ = true;
    // While holdShells_ is set, makeLeaf only prepares each restored pane and queues it in
    // shellStarts_. No shell starts before the layout that shows it exists.
    restoreSession();
    holdShells_ = false;
    // With no restored projects, a default project without a folder is created. Its first group is
    // wired by hand because addProject is not used. It is selected only when nothing else is
    // selected.
    if (projects_.projects().empty()) {
        auto general = std::make_shared<Project>("일반", std::nullopt);
        wireGroup(*general->focusedGroup(), *general);
        projects_.add(general, projects_.selectedID() == std::nullopt);
    }
    // Makes sure something is selected. The list cannot be empty here, so front() is valid.
    if (!projects_.selected()) projects_.setSelectedID(projects_.projects().front()->id);
    sidebar_->refresh();
    refreshChrome();
    if (auto project = projects_.selected()) {
        rebuildWorkArea(*project);
        if (project->allTabs().empty()) workspace_->openNewTab(*project);
    }
    // Panes in shown tabs were already started by rebuildContent inside rebuildWorkArea. The queue
    // now takes the rest.
    shellStarts_->release();

    // A pane counts as visible only while the window is active and the pane sits in a shown tab.
    // Notifications and attention still arrive for panes the user cannot actually see.
    companion_->isLeafVisible = [this](const Uuid& id) {
        if (!window_->isActiveWindow()) return false;
        auto shown = shownLeafIDs();
        return std::find(shown.begin(), shown.end(), id) != shown.end();
    };
    companion_->onJump = [this](const Uuid& id) { jumpTo(id); };
    // Attention changes touch three places: the tab-bar marks, the sidebar badges and the window
    // title.
    companion_->attention.onChange = [this] {
        refreshBars();
        sidebar_->refresh();
        refreshWindowTitle();
    };
    companion_->presence.onChange = [this] { refreshBars(); };
    companion_->statusBar.onChange = [this] { statusBar_->refresh(); };
    if (options_.startCompanion) companion_->start();

    // Installed only after the restore above, so ledger changes made while restoring do not reach
    // this callback.
    companion_->onLedgerChanged = [this] { scheduleSave(); };
    // Besides the debounced saves, a full save runs every 300000 ms, which is five minutes. It
    // keeps the shells' current folders fresh in the snapshot even when the model itself never
    // changes.
    periodicSave_.setInterval(300'000);
    connect(&periodicSave_, &QTimer::timeout, this, [this] { saveSession(); });
    periodicSave_.start();

    // Shells change directory without notifying the controller, so every 5000 ms the /proc links
    // are read again for pane titles and the status bar. The call after start() fills them in at
    // once.
    cwdTimer_.setInterval(5000);
    connect(&cwdTimer_, &QTimer::timeout, this, [this] { refreshStatusDirectory(); });
    cwdTimer_.start();
    refreshStatusDirectory();

    // Focus moving to any widget in the main window outside the sidebar ends the sidebar's file
    // selection. Every focus change also syncs which group is active and which panes are dimmed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && window_ && now->window() == window_.get() && !sidebar_->isAncestorOf(now))
            fileSelection_.setActive(false);
        syncFocusDimming();
    });
    // Coming back to the application clears attention on panes that are now in view.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) clearVisibleAttention();
    });
    // The application-wide filter sees keys before the focused widget does, so shortcuts take
    // priority over widgets; see eventFilter and shortcutFor.
    qApp->installEventFilter(this);
    // On X11 the input method sees keys first: dead keys never arrive.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The native filter turns X11 key events into commands before the input method takes them.
        // Returning true consumes the key.
        x11Shortcuts_ = std::make_unique<X11ShortcutFilter>([this](const Chord& chord) {
            // Popups and modal dialogs keep their keys.
            if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
            auto command = shortcutFor(QApplication::focusWidget(), chord);
            if (!command) return false;
            // Not from inside the window system's event delivery.
            QMetaObject::invokeMethod(
                this, [this, run = *command] { this->run(run); }, Qt::QueuedConnection);
            return true;
        });
        qApp->installNativeEventFilter(x11Shortcuts_.get());
    }

    // Brings the window to the front and then puts keyboard focus straight into the selected tab's
    // terminal or viewer.
    window_->show();
    window_->raise();
    window_->activateWindow();
    refocusActiveSurface();
    AppLog::write("launched (workspace: " + std::to_string(projects_.projects().size()) + " projects)");
}

// ---- Panes ----

grelmark::TerminalViewOptions WorkspaceController::viewOptions() const {
    // Builds the options from the current config on every call, so later edits to options_.config
    // reach new panes and applyConfig. With fontFamilies {A, B}, A becomes the family and the
    // fallbacks are B followed by FontDefaults::tail. With an empty list the family stays at its
    // default and only the tail is used.
    grelmark::TerminalViewOptions view;
    // The user's list, then the defaults after it (the CJK face of the
    // preferred language, the icon font); the first is the primary.
    // The languages are the ones the settings window shows its defaults by.
    const std::vector<std::string>& listed = options_.config.fontFamilies;
    const std::vector<std::string>& languages = options_.fonts.languages;
    for (const std::string& language : languages)
        view.fontLanguages.push_back(QString::fromStdString(language));
    if (!listed.empty()) view.fontFamily = QString::fromStdString(listed.front());
    for (size_t i = 1; i < listed.size(); ++i)
        view.fontFallbacks.push_back(QString::fromStdString(listed[i]));
    for (const std::string& family : FontDefaults::tail(listed, languages))
        view.fontFallbacks.push_back(QString::fromStdString(family));
    view.fontSize = options_.config.fontSize;
    view.renderer = options_.renderer;
    view.allowClipboardRead = options_.config.clipboardRead;
    view.allowScreenChecksums = options_.config.screenChecksums;
    view.allowImageFileTransmission = options_.config.imageFileTransmission;
    return view;
}

// Creates a TerminalPane for a new leaf and wraps it in a TerminalPaneSession inside a PaneLeaf.
// paneView later gets the pane back from that session. The pane runs the login shell with the
// process environment.
std::shared_ptr<PaneLeaf> WorkspaceController::makeLeaf(const std::optional<std::string>& directory) {
    auto* pane = new TerminalPane(executor_, viewOptions());
    pane->view().onLog = [](const std::string& line) { AppLog::write(line); };
    // Reads the pasteText member at drop time, so replacing that hook affects existing panes too.
    pane->dropText = [this](const QMimeData& data) { return pasteText ? pasteText(data) : std::nullopt; };
    // Links open by the opening policy; files in the workspace's viewer.
    pane->view().onOpenLink = [this, pane](const grelmark::LinkMatch& link) {
        // The folder passed to the opener is the terminal's reported current directory at the
        // moment the link is activated.
        LinkOpener(pane, [this](const std::string& path) {
            openViewer(path);
        }).open(link, programDirectory(pane->view().terminal().hostCurrentDirectory));
    };
    if (ptyTrace_) pane->traceWith(ptyTrace_->newPane());
    if (imeTrace_) {
        // The trace ID is the pane's address, hashed and cut to 16 bits. It only tags trace lines.
        const auto id = std::uint16_t(std::hash<const void*>{}(pane));
        pane->view().onTrace = [trace = imeTrace_, id](std::string_view line) { trace->write(id, line); };
    }
    TerminalPane::Launch launch;
    launch.program = options_.shell.path;
    launch.argv0 = options_.shell.argv0;
    launch.environment = options_.environment;
    // ShellEnvironment::startDirectory chooses the starting folder from the requested directory,
    // the configured working directory and home.
    launch.directory =
        ShellEnvironment::startDirectory(directory, options_.config.workingDirectory, options_.home);
    // During session restore the shell is only prepared and parked in shellStarts_. At any other
    // time it starts at once.
    if (holdShells_) {
        pane->prepare(launch);
        shellStarts_->hold(pane);
    } else {
        pane->start(launch);
    }
    return std::make_shared<PaneLeaf>(std::make_unique<TerminalPaneSession>(pane));
}

// Callers treat a null result as "no terminal view for this leaf" and skip that leaf.
TerminalPane* WorkspaceController::paneView(const PaneLeaf& leaf) {
    return TerminalPaneSession::paneOf(leaf);
}

// Connects one pane's callbacks by leaf ID rather than by reference. Each callback finds the pane
// again through PaneLocator and does nothing once the pane has left every project.
void WorkspaceController::wireLeaf(PaneLeaf& leaf, TabItem& tab, Project&) {
    auto* pane = paneView(leaf);
    if (!pane) return;
    const Uuid id = leaf.id;
    pane->onTitleChanged = [this, id](const std::string& title) {
        auto where = PaneLocator::locate(projects_, id);
        // Only the focused pane's title renames the tab. Titles from the other panes of a split
        // are ignored.
        if (where && where->tab->focusedLeafID == id) where->tab->setTitle(title);
    };
    // When a shell exits, its pane is removed through the Workspace, with the project and tab
    // looked up again at that moment.
    pane->onExited = [this, id] {
        if (auto where = PaneLocator::locate(projects_, id))
            workspace_->removePane(*where->project, *where->tab, id);
    };
    pane->onFocused = [this, id] {
        auto where = PaneLocator::locate(projects_, id);
        // Focus events from panes of unselected projects are ignored, so they cannot change the
        // shown project's focus.
        if (!where || !projects_.isSelected(*where->project)) return;
        workspace_->focusPane(*where->project, *where->tab, id);
        syncFocusDimming();
        refreshStatusDirectory();
    };
    pane->setLeafID(id);
    pane->onPaneDropped = [this, id](const Uuid& source, PaneDropZone zone) {
        dropPaneOnPane(source, id, zone);
    };
    programAlerts_->attach(pane->view(), id);
    (void)tab;
}

// Replaces the project's onChange on every call. Because it captures only the ID, a removed
// project's callback still refreshes the sidebar and schedules a save, but it skips the chrome.
void WorkspaceController::wireProject(Project& project) {
    const Uuid id = project.id;
    project.onChange = [this, id] {
        if (auto p = projects_.find(id); p && projects_.isSelected(*p)) refreshChrome();
        sidebar_->refresh();
        scheduleSave();
    };
}

// A pane moved into a new tab takes the title its program set. It takes the project's name when
// the program set none.
std::string WorkspaceController::titleForMovedPane(const PaneLeaf& leaf, const Project& project) const {
    auto* pane = paneView(leaf);
    return pane && !pane->programTitle().empty() ? pane->programTitle() : project.name();
}

void WorkspaceController::focusTab(Project& project, const Uuid& tabID) {
    // The rebuilt views may have passed the keyboard focus elsewhere: the
    // moved tab's group is the focused one.
    auto group = project.groupContaining(tabID);
    // Does nothing for tabs that are in no group or that belong to a project that is not shown.
    if (!group || !projects_.isSelected(project)) return;
    project.focusedGroupID = group->id;
    group->tabs.setSelectedID(tabID);
    refocusActiveSurface();
    syncFocusDimming();
}

// Updates the model's focus, then the keyboard focus, then the dimming, so syncFocusDimming sees
// the new focus widget.
void WorkspaceController::focusPaneView(const Uuid& leafID) {
    auto where = PaneLocator::locate(projects_, leafID);
    if (!where) return;
    workspace_->focusPane(*where->project, *where->tab, leafID);
    if (auto* pane = paneView(*where->pane)) pane->view().setFocus();
    syncFocusDimming();
}

void WorkspaceController::dropPaneOnPane(const Uuid& source, const Uuid& target, PaneDropZone zone) {
    auto from = PaneLocator::locate(projects_, source);
    auto onto = PaneLocator::locate(projects_, target);
    // Panes move within their project.
    if (!from || !onto || from->project != onto->project) return;
    auto& project = *onto->project;
    // Tries movePane first and falls back to movePaneToTab. The dragged pane gets focus only when
    // one of them reports success.
    if (!workspace_->movePane(project, source, target, zone) &&
        !workspace_->movePaneToTab(project, source, target, zone))
        return;
    focusPaneView(source);
}

// Dropping a pane on a tab bar creates a new tab at index that holds the pane. The new tab takes
// the program's title or the project name. Focus moves only on success.
void WorkspaceController::dropPaneOnBar(const Uuid& source, const Uuid& groupID, std::size_t index) {
    auto from = PaneLocator::locate(projects_, source);
    if (!from) return;
    auto group = from->project->group(groupID);
    if (!group) return;
    if (workspace_->movePaneToNewTab(*from->project, source, *group, index,
                                     titleForMovedPane(*from->pane, *from->project)))
        focusPaneView(source);
}

// Dropping onto a group's area hands the zone to the Workspace. focusPaneView then runs whatever
// dropPane did, and it returns early if the pane is no longer found.
void WorkspaceController::dropPaneOnGroup(const Uuid& source, const Uuid& groupID, TabDropZone zone) {
    auto from = PaneLocator::locate(projects_, source);
    if (!from) return;
    auto group = from->project->group(groupID);
    if (!group) return;
    workspace_->dropPane(*from->project, source, *group, zone,
                         titleForMovedPane(*from->pane, *from->project));
    focusPaneView(source);
}

// Each pane's grab handle shows its shell's current folder, shortened with ~. When the folder
// cannot be read, because the shell has not started or has ended, it falls back to the tab's
// display title. Only the selected project's panes are updated.
void WorkspaceController::refreshPaneTitles() {
    auto project = projects_.selected();
    if (!project) return;
    for (const auto& target : Workspace::focusTargets(*project)) {
        auto* pane = paneView(*target.pane);
        if (!pane) continue;
        auto dir = currentDirectoryOf(pane->shellPid());
        pane->handle().setTitle(
            QString::fromStdString(dir ? homeShortened(*dir, options_.home) : target.tab->displayTitle()));
    }
}

// Runs again on every tab-list change, so tabs added later also get onChange. Each callback
// refreshes its group's bar, found by group ID.
void WorkspaceController::wireTabs(TabGroup& group) {
    const Uuid groupID = group.id;
    for (const auto& tab : group.tabs.tabs())
        tab->onChange = [this, groupID] {
            if (auto* view = groupView(groupID)) view->bar().refresh();
            scheduleSave();
        };
}

// Each callback finds the project and group by ID at call time. resolve returns empty pointers
// once either is gone, and the callback then does nothing.
void WorkspaceController::wireGroup(TabGroup& group, Project& project) {
    const Uuid projectID = project.id;
    const Uuid groupID = group.id;
    auto resolve = [this, projectID,
                    groupID]() -> std::pair<std::shared_ptr<Project>, std::shared_ptr<TabGroup>> {
        auto p = projects_.find(projectID);
        if (!p) return {};
        return {p, p->group(groupID)};
    };
    group.tabs.onTabsChanged = [this, resolve] {
        auto [p, g] = resolve();
        if (!g) return;
        wireTabs(*g);
        if (auto* view = groupView(g->id)) view->bar().refresh();
        sidebar_->refresh();
        scheduleSave();
    };
    group.tabs.onSelectionChanged = [this, resolve] {
        auto [p, g] = resolve();
        if (!g) return;
        // Content is rebuilt only for the shown project. Other projects' groups are filled when
        // rebuildWorkArea runs after they are selected.
        if (projects_.isSelected(*p)) rebuildContent(*g, *p);
        if (auto* view = groupView(g->id)) view->bar().refresh();
        clearVisibleAttention();
    };
    group.tabs.onNewTabRequested = [this, resolve] {
        auto [p, g] = resolve();
        if (!g) return;
        // openNewTab takes only the project, so this group is made the focused one first.
        p->focusedGroupID = g->id;
        workspace_->openNewTab(*p);
    };
    group.tabs.onEditingEnded = [this] { refocusActiveSurface(); };
    group.tabs.onCloseRequested = [this, resolve](TabCloseScope scope, const Uuid& anchor) {
        auto [p, g] = resolve();
        if (g) requestClose(*p, *g, scope, anchor);
    };
    group.tabs.onTabDropped = [this, resolve](const Uuid& tabID, std::size_t index) {
        auto [p, g] = resolve();
        if (!g) return;
        workspace_->moveTab(*p, tabID, *g, index);
        focusTab(*p, tabID);
    };
    group.tabs.onPaneDropped = [this, groupID](const Uuid& paneID, std::size_t index) {
        dropPaneOnBar(paneID, groupID, index);
    };
    group.tabs.onMoveToGroupRequested = [this, resolve](const Uuid& tabID, const Uuid& target) {
        auto [p, g] = resolve();
        if (!p) return;
        if (auto to = p->group(target)) {
            workspace_->moveTab(*p, tabID, *to, std::nullopt);
            focusTab(*p, tabID);
        }
    };
    // Lists the groups a tab could move to. The list is empty when this group no longer exists.
    group.tabs.otherGroups = [resolve] {
        auto [p, g] = resolve();
        return g ? Workspace::otherGroups(*p, g->id) : std::vector<TabsController::GroupChoice>{};
    };
    wireTabs(group);
}

// Drops the companion's and the alert wiring's per-pane state for a pane that is going away.
void WorkspaceController::forgetPane(const Uuid& leafID) {
    companion_->forgetPane(leafID);
    programAlerts_->forget(leafID);
}

// Forgets every pane of the tab. For a viewer tab it hides the viewer widget, detaches it and
// schedules it for deletion. Setting a null parent takes it out of the group view at once instead
// of waiting for deleteLater.
void WorkspaceController::forgetTab(const TabItem& tab) {
    for (const auto& pane : tab.panes())
        forgetPane(pane->id);
    auto it = viewers_.find(tab.id);
    if (it == viewers_.end()) return;
    if (it->second) {
        it->second->hide();
        it->second->setParent(nullptr);
        it->second->deleteLater();
    }
    viewers_.erase(it);
}

// ---- Views from the model ----

TabGroupView* WorkspaceController::groupView(const Uuid& groupID) const {
    // Returns null both for unknown group IDs and for entries whose view is gone. viewer below
    // works the same way.
    auto it = groupViews_.find(groupID);
    return it == groupViews_.end() ? nullptr : it->second.data();
}

FileViewerWidget* WorkspaceController::viewer(const Uuid& tabID) const {
    auto it = viewers_.find(tabID);
    return it == viewers_.end() ? nullptr : it->second.data();
}

// Creates a group's view once and caches it by group ID, so the same view is reused across
// rebuilds and project switches. Its drop callbacks capture IDs and look up the project and group
// again on each drop.
TabGroupView* WorkspaceController::ensureGroupView(const std::shared_ptr<TabGroup>& group, Project& project) {
    if (auto* view = groupView(group->id)) return view;
    auto* view = new TabGroupView(group, companion_->attention, companion_->presence);
    view->setPadding(int(options_.config.windowPadding));
    const Uuid projectID = project.id;
    const Uuid groupID = group->id;
    view->onTabDropped = [this, projectID, groupID](const Uuid& tabID, TabDropZone zone) {
        auto p = projects_.find(projectID);
        if (!p) return;
        if (auto g = p->group(groupID)) {
            workspace_->dropTab(*p, tabID, *g, zone);
            focusTab(*p, tabID);
        }
    };
    view->onPaneDropped = [this, groupID](const Uuid& paneID, TabDropZone zone) {
        dropPaneOnGroup(paneID, groupID, zone);
    };
    groupViews_[group->id] = view;
    return view;
}

void WorkspaceController::rebuildWorkArea(Project& project) {
    if (!window_) return;
    // Views of groups that left every project go.
    std::unordered_set<Uuid> alive;
    for (const auto& p : projects_.projects())
        for (const auto& g : p->groups.leaves())
            alive.insert(g->id);
    auto isGroupView = [](QWidget* w) { return qobject_cast<TabGroupView*>(w) != nullptr; };
    // Clears the work area first. takeLeafWidgets pulls the group views out of the old split tree
    // so they outlive its containers and can be placed again.
    window_->setWorkAreaContent(nullptr, [&](QWidget* old) { takeLeafWidgets(old, isGroupView); });
    // Views of groups that no longer exist are emptied of their pane and viewer widgets before
    // deleteLater, so those widgets are not destroyed along with the view.
    for (auto it = groupViews_.begin(); it != groupViews_.end();) {
        if (alive.contains(it->first) || !it->second) {
            ++it;
            continue;
        }
        it->second->setContent(nullptr, [](QWidget* old) {
            takeLeafWidgets(old, [](QWidget* w) {
                return qobject_cast<TerminalPane*>(w) || qobject_cast<FileViewerWidget*>(w);
            });
        });
        it->second->deleteLater();
        it = groupViews_.erase(it);
    }
    std::function<QWidget*(const std::shared_ptr<TabGroup>&)> leaf =
        [&](const std::shared_ptr<TabGroup>& group) {
            return static_cast<QWidget*>(ensureGroupView(group, project));
        };
    // Only the selected project's split tree is built. ensureGroupView creates views for groups
    // that have none yet.
    QWidget* tree = buildSplitWidget<TabGroup>(project.groups, leaf);
    window_->setWorkAreaContent(tree, [&](QWidget* old) { takeLeafWidgets(old, isGroupView); });
    for (const auto& group : project.groups.leaves()) {
        // Every group has a view by now because the tree built above created any that were
        // missing.
        groupView(group->id)->bar().refresh();
        rebuildContent(*group, project);
    }
    refocusActiveSurface();
    syncFocusDimming();
    scheduleSave();
}

// Fills one group view with its selected tab. A viewer tab gets a file viewer, created once per
// tab and cached in viewers_. A terminal tab gets the split tree of its panes. Groups of
// unselected projects are skipped.
void WorkspaceController::rebuildContent(TabGroup& group, Project& project) {
    auto* view = groupView(group.id);
    if (!view || !projects_.isSelected(project)) return;
    // Remembered so that keyboard focus is restored only when it was inside this group before the
    // widgets moved.
    const bool hadFocus = QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget());
    auto isLeafWidget = [](QWidget* w) {
        return qobject_cast<TerminalPane*>(w) != nullptr || qobject_cast<FileViewerWidget*>(w) != nullptr;
    };
    auto release = [&](QWidget* old) { takeLeafWidgets(old, isLeafWidget); };
    auto tab = group.tabs.selected();
    QWidget* content = nullptr;
    if (tab && tab->isViewer()) {
        auto& slot = viewers_[tab->id];
        if (!slot) {
            QFont font(viewOptions().fontFamily);
            font.setPointSizeF(options_.config.fontSize);
            // The viewer's colours are fixed. Only its font follows the terminal family and the
            // current size.
            slot = new FileViewerWidget(*tab->viewerPath(), font, QColor(40, 44, 52), Qt::white);
            connect(slot.data(), &FileViewerWidget::openLocalFile, this,
                    [this](const QString& path) { openViewer(path.toStdString()); });
        }
        content = slot;
    } else if (tab && tab->root) {
        std::function<QWidget*(const std::shared_ptr<PaneLeaf>&)> leaf =
            [](const std::shared_ptr<PaneLeaf>& pane) {
                QWidget* w = paneView(*pane);
                // A leaf without a terminal view gets an empty placeholder, so the split layout
                // keeps its shape.
                return w ? w : new QWidget;
            };
        // The old content is released first, so the pane widgets come out of the previous tree
        // before the new tree takes them.
        view->setContent(nullptr, release);
        content = buildSplitWidget<PaneLeaf>(*tab->root, leaf);
        // A pane whose shell was held back starts when it is shown.
        for (const auto& pane : tab->panes())
            if (auto* p = paneView(*pane); p && !p->hasStarted()) p->start();
    }
    // A group with no selected tab, or a tab with neither a viewer nor a root, ends up with null
    // content.
    view->setContent(content, release);
    refreshPaneTitles();
    if (hadFocus) refocusActiveSurface();
    syncFocusDimming();
    scheduleSave();
}

void WorkspaceController::refreshBars() {
    for (auto& [id, view] : groupViews_)
        if (view) view->bar().refresh();
}

// Puts the selected project's name and shortened folder in the status bar. With no project the
// name is empty and the path absent. It then refreshes the sidebar, the current directory and the
// title.
void WorkspaceController::refreshChrome() {
    auto project = projects_.selected();
    companion_->statusBar.setWorkspaceName(project ? project->name() : "");
    companion_->statusBar.setWorkspacePath(
        project && project->directory ? std::optional(homeShortened(*project->directory, options_.home))
                                      : std::nullopt);
    sidebar_->refresh();
    refreshStatusDirectory();
    refreshWindowTitle();
}

// Refreshes the pane titles too, so the 5-second poll updates the handles and the status bar
// together. A folder that cannot be read clears the shown cwd.
void WorkspaceController::refreshStatusDirectory() {
    refreshPaneTitles();
    std::string cwd;
    if (auto leaf = focusedLeaf())
        if (auto* pane = paneView(*leaf))
            if (auto dir = currentDirectoryOf(pane->shellPid())) cwd = homeShortened(*dir, options_.home);
    companion_->statusBar.setCwd(cwd);
}

// The title is the display name passed through attention_->windowTitle.
void WorkspaceController::refreshWindowTitle() {
    if (!window_) return;
    window_->setWindowTitle(attention_->windowTitle(
        QString::fromUtf8(Brand::displayName().data(), qsizetype(Brand::displayName().size()))));
}

std::shared_ptr<TabItem> WorkspaceController::focusedTab() const {
    auto project = projects_.selected();
    if (!project) return nullptr;
    return project->focusedGroup()->tabs.selected();
}

std::shared_ptr<PaneLeaf> WorkspaceController::focusedLeaf() const {
    auto tab = focusedTab();
    return tab ? Workspace::focusedPane(*tab) : nullptr;
}

std::vector<Uuid> WorkspaceController::shownLeafIDs() const {
    return PaneLocator::shownLeafIDs(projects_);
}

// Focuses the viewer or the focused terminal of the focused group's selected tab. It does nothing
// when the project, window, tab or widget is missing.
void WorkspaceController::refocusActiveSurface() {
    auto project = projects_.selected();
    if (!project || !window_) return;
    auto tab = project->focusedGroup()->tabs.selected();
    if (!tab) return;
    if (tab->isViewer()) {
        if (auto* v = viewer(tab->id)) v->setFocus();
        return;
    }
    if (auto leaf = Workspace::focusedPane(*tab))
        if (auto* pane = paneView(*leaf)) pane->view().setFocus();
}

// First makes whichever group view contains the focus widget the focused group. Then it marks
// groups active, records the focused pane, and dims every pane except the focused one of the
// active group. With groups A and B and pane X of B focused, all of A's panes dim and in B only X
// stays bright. A single group with a single pane never dims.
void WorkspaceController::syncFocusDimming() {
    auto project = projects_.selected();
    if (!project || !window_) return;
    QWidget* focus = QApplication::focusWidget();
    const auto groups = project->groups.leaves();
    for (const auto& group : groups)
        if (auto* view = groupView(group->id); view && focus && view->isAncestorOf(focus))
            project->focusedGroupID = group->id;
    for (const auto& group : groups) {
        auto* view = groupView(group->id);
        if (!view) continue;
        // A lone group is always active, even while focus sits in the sidebar.
        const bool active = groups.size() == 1 || project->focusedGroupID == group->id;
        view->setActive(active);
        auto tab = group->tabs.selected();
        if (!tab || tab->isViewer()) continue;
        auto panes = tab->panes();
        for (const auto& pane : panes)
            if (auto* p = paneView(*pane); p && active && focus == &p->view()) tab->focusedLeafID = pane->id;
        for (const auto& pane : panes)
            if (auto* p = paneView(*pane))
                p->setDimmed(!(active && (panes.size() == 1 || tab->focusedLeafID == pane->id)));
    }
    clearVisibleAttention();
}

// Attention on shown panes is cleared only while the window is active, so a background window
// keeps its marks.
void WorkspaceController::clearVisibleAttention() {
    if (!window_ || !window_->isActiveWindow()) return;
    companion_->clearVisibleAttention(shownLeafIDs());
}

// ---- Commands ----

bool WorkspaceController::eventFilter(QObject* watched, QEvent* event) {
    // Handles ShortcutOverride as well as KeyPress, so Qt's own shortcuts never get a key that is
    // mapped to a command. The command runs only on KeyPress, so it runs once per key.
    const auto type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !window_) return false;
    auto chord = ShortcutTable::chordOf(*static_cast<QKeyEvent*>(event));
    auto command = chord ? shortcutFor(qobject_cast<QWidget*>(watched), *chord) : std::nullopt;
    if (!command) return false;
    event->accept();
    if (type == QEvent::KeyPress) run(*command);
    return true;
}

std::optional<Command> WorkspaceController::shortcutFor(QWidget* widget, const Chord& chord) const {
    // Keys for widgets outside the main window, such as dialogs, are left alone.
    if (!widget || !window_ || widget->window() != window_.get()) return std::nullopt;
    // While the input method composes, every key is the view's: it commits
    // the composition before acting on the key.
    if (auto* view = dynamic_cast<grelmark::TerminalView*>(widget); view && view->isComposing())
        return std::nullopt;
    auto command = ShortcutTable::match(chord);
    if (!command) return std::nullopt;
    // Text fields keep their editing keys.
    if (qobject_cast<QLineEdit*>(widget)) {
        switch (*command) {
        case Command::copy:
        case Command::paste:
        case Command::selectAll:
        case Command::focusLeft: // word selection
        case Command::focusRight:
        case Command::focusUp:
        case Command::focusDown: return std::nullopt;
        default: break;
        }
    }
    return command;
}

// commandRan is emitted for every command before it runs, including commands that then do nothing.
void WorkspaceController::run(Command command) {
    emit commandRan(command);
    auto project = projects_.selected();
    auto inFocusedGroup = [&](auto&& action) {
        if (project) action(*project, *project->focusedGroup());
    };
    switch (command) {
    case Command::openSettings:
        if (onOpenSettings) onOpenSettings();
        return;
    case Command::quit: window_->close(); return;
    case Command::newTab:
        if (project) workspace_->openNewTab(*project);
        return;
    case Command::closePane: closeFocusedSurface(); return;
    case Command::newProject: addProjectViaDialog(); return;
    case Command::findFile:
        // File search needs the full sidebar, so a compact sidebar is widened first.
        if (sidebarState_.mode() == SidebarMode::compact) sidebarState_.setMode(SidebarMode::full);
        sidebar_->focusFileSearch();
        return;
    case Command::splitRight:
    case Command::splitDown:
        // Only a newly created terminal leaf is focused. If the split fails, nothing changes.
        if (project)
            if (auto leaf = workspace_->splitPane(*project, command == Command::splitRight
                                                                ? SplitDirection::horizontal
                                                                : SplitDirection::vertical))
                if (auto* pane = paneView(*leaf)) pane->view().setFocus();
        return;
    case Command::splitGroupRight:
    case Command::splitGroupDown:
        if (project)
            workspace_->splitGroup(*project, command == Command::splitGroupRight ? SplitDirection::horizontal
                                                                                 : SplitDirection::vertical);
        // Runs even without a project, so focus goes back to the active surface either way.
        refocusActiveSurface();
        return;
    case Command::copy:
        if (auto tab = focusedTab(); tab && tab->isViewer()) {
            // The viewer's own text views copy their selection.
            if (QWidget* focus = QApplication::focusWidget())
                QMetaObject::invokeMethod(focus, "copy", Qt::DirectConnection);
            return;
        }
        // The clipboard is set only for a non-empty terminal selection, so an empty selection
        // never wipes it.
        if (auto leaf = focusedLeaf())
            if (auto* pane = paneView(*leaf); pane && !pane->view().selectedText().empty())
                QGuiApplication::clipboard()->setText(QString::fromStdString(pane->view().selectedText()));
        return;
    case Command::paste:
        if (auto leaf = focusedLeaf())
            if (auto* pane = paneView(*leaf)) {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                std::optional<QString> text;
                // Copied files go in as quoted paths. Plain clipboard text, or URLs that quote to
                // nothing, go in as the clipboard's text.
                if (data && data->hasUrls() && pasteText) text = pasteText(*data);
                pane->view().paste(text ? *text : QGuiApplication::clipboard()->text());
            }
        return;
    case Command::selectAll:
        if (auto leaf = focusedLeaf())
            if (auto* pane = paneView(*leaf)) pane->view().selection().selectAll();
        return;
    case Command::nextTab:
    case Command::previousTab:
        inFocusedGroup([&](Project&, TabGroup& group) {
            command == Command::nextTab ? group.tabs.selectNext() : group.tabs.selectPrevious();
        });
        refocusActiveSurface();
        return;
    case Command::nextPane: cyclePane(1); return;
    case Command::previousPane: cyclePane(-1); return;
    case Command::nextProject: projects_.selectNext(); return;
    case Command::previousProject: projects_.selectPrevious(); return;
    case Command::toggleSidebar: toggleSidebar(); return;
    case Command::focusLeft: focusDirection(FocusDirection::left); return;
    case Command::focusRight: focusDirection(FocusDirection::right); return;
    case Command::focusUp: focusDirection(FocusDirection::up); return;
    case Command::focusDown: focusDirection(FocusDirection::down); return;
    case Command::selectTab1:
    case Command::selectTab2:
    case Command::selectTab3:
    case Command::selectTab4:
    case Command::selectTab5:
    case Command::selectTab6:
    case Command::selectTab7:
    case Command::selectTab8:
    case Command::selectTab9:
        inFocusedGroup([&](Project&, TabGroup& group) {
            // The nine select commands are consecutive enum values, so selectTab3 gives index 2.
            group.tabs.select(std::size_t(int(command) - int(Command::selectTab1)));
        });
        refocusActiveSurface();
        return;
    case Command::renameTab:
        inFocusedGroup([&](Project&, TabGroup& group) {
            if (auto* view = groupView(group.id); view && group.tabs.selectedID())
                view->bar().beginRename(*group.tabs.selectedID());
        });
        return;
    // Zoom steps by one point. changeFontSize clamps, so repeated steps stop at the limits.
    case Command::fontLarger: changeFontSize(options_.config.fontSize + 1); return;
    case Command::fontSmaller: changeFontSize(options_.config.fontSize - 1); return;
    case Command::fontReset: changeFontSize(std::nullopt); return;
    case Command::attentionList:
        // Without an attention-list hook, the command jumps straight to the most urgent pane.
        if (onOpenAttentionList)
            onOpenAttentionList();
        else
            jumpToMostUrgent();
        return;
    case Command::checkForUpdates: updates_->checkForUpdates(); return;
    case Command::testNotification: companion_->notifications.sendTestNotification(); return;
    }
}

// Leaves without a terminal view never count as busy.
bool WorkspaceController::anyBusy(const std::vector<std::shared_ptr<PaneLeaf>>& panes) const {
    return std::any_of(panes.begin(), panes.end(), [](const std::shared_ptr<PaneLeaf>& leaf) {
        auto* pane = paneView(*leaf);
        return pane && pane->isBusy();
    });
}

// In a split tab only the focused pane closes, after a confirmation if its program is busy. A tab
// with a single pane is closed as a whole through requestClose, which has its own checks.
void WorkspaceController::closeFocusedSurface() {
    auto project = projects_.selected();
    if (!project) return;
    auto group = project->focusedGroup();
    auto tab = group->tabs.selected();
    if (!tab) return;
    auto panes = tab->panes();
    if (panes.size() > 1) {
        auto leaf = Workspace::focusedPane(*tab);
        if (anyBusy({leaf}) &&
            !confirm(QStringLiteral("실행 중인 프로그램을 끝낼까요?"),
                     QStringLiteral("이 창에서 프로그램이 실행 중입니다. 닫으면 끝납니다.")))
            return refocusActiveSurface();
        // The pane's process is ended before the model removes the pane.
        leaf->terminate();
        workspace_->removePane(*project, *tab, leaf->id);
        refocusActiveSurface();
        return;
    }
    requestClose(*project, *group, TabCloseScope::this_, tab->id);
}

// Closes the tabs that scope picks around anchor. For the others, right and left scopes, the
// question is asked once whenever BulkCloseRule::needsConfirmation says so. Otherwise, including
// closing a single tab, it asks only when a program in one of the closing tabs is busy. Declining
// puts focus back on the active surface.
void WorkspaceController::requestClose(Project& project, TabGroup& group, TabCloseScope scope,
                                       const Uuid& anchor) {
    auto targets = BulkCloseRule::targets(scope, anchor, group.tabs.tabs());
    if (targets.empty()) return;
    std::vector<std::shared_ptr<PaneLeaf>> panes;
    for (const auto& tab : targets)
        for (const auto& pane : tab->panes())
            panes.push_back(pane);
    if (scope != TabCloseScope::this_ && BulkCloseRule::needsConfirmation(targets)) {
        const QString message = scope == TabCloseScope::others ? QStringLiteral("다른 탭을 닫을까요?")
                                : scope == TabCloseScope::right ? QStringLiteral("오른쪽 탭을 닫을까요?")
                                                                : QStringLiteral("왼쪽 탭을 닫을까요?");
        if (!confirm(message, QStringLiteral("터미널과 파일 탭이 모두 닫힙니다.")))
            return refocusActiveSurface();
    } else if (anyBusy(panes) &&
               !confirm(QStringLiteral("실행 중인 프로그램을 끝낼까요?"),
                        QStringLiteral("이 탭에서 프로그램이 실행 중입니다. 닫으면 끝납니다."))) {
        return refocusActiveSurface();
    }
    // Panes and viewers are forgotten before their tabs leave the group.
    for (const auto& tab : targets)
        forgetTab(*tab);
    if (scope == TabCloseScope::this_) {
        group.tabs.close(anchor);
    } else {
        std::unordered_set<Uuid> ids;
        for (const auto& tab : targets)
            ids.insert(tab->id);
        group.tabs.close(ids, anchor);
    }
    // Lets the Workspace deal with a group that may now have no tabs.
    workspace_->groupLostTabs(project, group);
    refocusActiveSurface();
}

// Returns whether the window may close. Once quitting_ is set, later calls pass without asking,
// and scheduleSave stops arming saves.
bool WorkspaceController::requestQuit() {
    if (quitting_) return true;
    std::vector<std::shared_ptr<PaneLeaf>> panes;
    for (const auto& project : projects_.projects())
        for (const auto& tab : project->allTabs())
            for (const auto& pane : tab->panes())
                panes.push_back(pane);
    if (anyBusy(panes) && !confirm(QStringLiteral("끝낼까요?"),
                                   QStringLiteral("실행 중인 프로그램이 있습니다. 끝내면 모두 종료됩니다.")))
        return false;
    quitting_ = true;
    // The panes' folders are read from their shells: save before they end.
    saveSessionNow();
    // Held shells that never started are dropped rather than started only to be ended.
    shellStarts_->drop();
    for (const auto& project : projects_.projects())
        project->terminateAllPanes();
    return true;
}

void WorkspaceController::saveSessionNow() {
    saveScheduler_->saveNow();
}

void WorkspaceController::scheduleSave() {
    if (!quitting_ && window_) saveScheduler_->modelChanged();
}

// Builds a snapshot of every project and the sidebar. Each pane's folder is read live from its
// shell, and session IDs come from the companion's ledger. The snapshot is written to the session
// file. Nothing happens without a session file or before the window exists.
void WorkspaceController::saveSession() {
    if (!options_.sessionFile || !window_) return;
    SnapshotSources sources;
    sources.paneDirectory = [](const PaneLeaf& leaf) -> std::optional<std::string> {
        auto* pane = paneView(leaf);
        if (!pane) return std::nullopt;
        // A shell not started yet is still to start where it was saved.
        if (!pane->hasStarted()) return pane->startDirectory();
        return currentDirectoryOf(pane->shellPid());
    };
    sources.sessionID = [this](const Uuid& id) { return companion_->ledger.sessionID(id); };
    auto snapshot = makeSnapshot(projects_, sidebarState_.mode(), sidebarState_.width(), sources);
    SessionSnapshotFile(*options_.sessionFile).save(snapshot);
}

// Rebuilds projects from the session file through the Workspace, so makeLeaf and the wiring hooks
// run for each restored pane. With no snapshot, or one with no projects, the model stays empty and
// start() creates the default project.
void WorkspaceController::restoreSession() {
    if (!options_.sessionFile) return;
    auto snapshot = SessionSnapshotFile(*options_.sessionFile).load();
    if (!snapshot || snapshot->projects.empty()) return;
    // With auto-resume off, session IDs are still recorded in the ledger, but no command is typed.
    const bool resume = options_.config.claudeAutoResume;
    auto sidebar =
        restoreSnapshot(*snapshot, *workspace_, [this, resume](PaneLeaf& leaf, const std::string& session) {
            companion_->ledger.observe(leaf.id, session);
            auto command = claudeResumeCommand(session);
            auto* pane = paneView(leaf);
            if (!resume || !command || !pane) return;
            // Typed only once the shell listens, so it is neither lost nor echoed
            // before the prompt.
            pane->whenPromptDrawn([pane, text = *command + "\r"] {
                // The command is sent as typed input with a carriage return, so the shell runs it
                // as if Enter were pressed.
                pane->view().sendUserInput(
                    grelmark::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            });
        });
    if (sidebar.width) sidebarState_.setWidth(*sidebar.width);
    sidebarState_.setMode(sidebar.mode);
    AppLog::write("session restored: " + std::to_string(snapshot->projects.size()) + " projects");
}

// Steps through every pane of the selected project in focusTargets order and wraps at both ends.
// The index starts at 0 when the focused pane is not among the targets. With n = 3, index 1 and
// delta +1: (1 + 3 + 4) % 3 = 2. With delta -1 from index 0: (0 + 3 + 2) % 3 = 2, the last pane.
void WorkspaceController::cyclePane(int delta) {
    auto project = projects_.selected();
    if (!project) return;
    auto targets = Workspace::focusTargets(*project);
    if (targets.empty()) return;
    auto current = focusedLeaf();
    std::size_t index = 0;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (current && targets[i].pane == current) index = i;
    const auto n = targets.size();
    const auto& next = targets[(index + n + std::size_t(delta + int(n))) % n];
    workspace_->focusPane(*project, *next.tab, next.pane->id);
    refocusActiveSurface();
    syncFocusDimming();
}

void WorkspaceController::focusDirection(FocusDirection direction) {
    auto project = projects_.selected();
    if (!project) return;
    // Frames are in window coordinates, so panes of different groups compare on one plane. Hidden
    // or unknown panes have no frame.
    auto frameOf = [this](const Uuid& id) -> std::optional<Rect> {
        auto where = PaneLocator::locate(projects_, id);
        if (!where) return std::nullopt;
        auto* pane = paneView(*where->pane);
        if (!pane || !pane->isVisible()) return std::nullopt;
        const QPoint origin = pane->mapTo(window_.get(), QPoint(0, 0));
        return Rect{double(origin.x()), double(origin.y()), double(pane->width()), double(pane->height())};
    };
    if (workspace_->focusNeighbor(*project, direction, frameOf)) {
        refocusActiveSurface();
        syncFocusDimming();
    }
}

// nullopt goes back to the size from the configuration. Any request is clamped to at least 6 and
// at most KorvidConfig::maxFontSize, so 5 becomes 6. Only the in-memory config changes. It is
// applied to every terminal, and new panes get it through viewOptions.
void WorkspaceController::changeFontSize(std::optional<double> size) {
    const double next = std::clamp(size.value_or(initialFontSize_), 6.0, KorvidConfig::maxFontSize);
    options_.config.fontSize = next;
    for (const auto& project : projects_.projects())
        for (const auto& tab : project->allTabs())
            for (const auto& leaf : tab->panes())
                if (auto* pane = paneView(*leaf)) pane->view().setFontSize(next);
}

// A zoomed size survives a config reload unless the configured size itself changed. Example:
// configured 12, zoomed to 14. A reload still at 12 keeps 14. A reload at 13 sets both sizes to 13
// and resizes every terminal.
void WorkspaceController::applyConfig(const KorvidConfig& config) {
    const KorvidConfig before = options_.config;
    // The configured size replaces a zoomed one only when it changed itself.
    const bool sizeChanged = config.fontSize != initialFontSize_;
    options_.config = config;
    if (sizeChanged)
        initialFontSize_ = config.fontSize;
    else
        options_.config.fontSize = before.fontSize;
    // The CPU choice takes effect for panes created from now on. Otherwise the renderer chosen at
    // start-up is kept.
    options_.renderer = config.renderer == "cpu" ? grelmark::RendererChoice::cpu : startRenderer_;
    const grelmark::TerminalViewOptions fonts = viewOptions();
    for (const auto& project : projects_.projects())
        for (const auto& tab : project->allTabs())
            for (const auto& leaf : tab->panes())
                if (auto* pane = paneView(*leaf)) {
                    auto& view = pane->view();
                    if (config.fontFamilies != before.fontFamilies)
                        view.setFontFamilies(fonts.fontFamily, fonts.fontFallbacks);
                    if (sizeChanged) view.setFontSize(config.fontSize);
                    // Read-back permissions are re-applied to every pane. The image-transmission
                    // setting reaches only new panes, through viewOptions.
                    view.setReadbackPermissions(config.clipboardRead, config.screenChecksums);
                }
    if (config.windowPadding != before.windowPadding)
        for (auto& [id, view] : groupViews_)
            if (view) view->setPadding(int(config.windowPadding));
}

void WorkspaceController::fontsDidChange() {
    for (const auto& project : projects_.projects())
        for (const auto& tab : project->allTabs())
            for (const auto& leaf : tab->panes())
                if (auto* pane = paneView(*leaf)) pane->view().reloadFont();
}

// Shows the check result in a modal box. Every label is forced to plain text, so version strings
// or error text from the feed are never read as markup.
void WorkspaceController::showUpdateResult(const UpdateCheckResult& result) {
    QMessageBox box(window_.get());
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QStringLiteral("업데이트 확인"));
    const QString version = QString::fromStdString(result.version);
    QPushButton* open = nullptr;
    switch (result.status) {
    case UpdateCheckResult::Status::available:
        box.setIcon(QMessageBox::Information);
        box.setText(QStringLiteral("새 버전 %1을 받을 수 있습니다.").arg(version));
        if (UpdateController::releasePage(result))
            open = box.addButton(QStringLiteral("릴리스 페이지 열기"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("닫기"), QMessageBox::RejectRole);
        break;
    case UpdateCheckResult::Status::upToDate:
        box.setIcon(QMessageBox::Information);
        box.setText(
            QStringLiteral("최신 버전을 쓰고 있습니다 (%1).").arg(QString::fromStdString(Brand::version())));
        box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
        break;
    case UpdateCheckResult::Status::failed:
        box.setIcon(QMessageBox::Warning);
        box.setText(QStringLiteral("업데이트를 확인하지 못했습니다."));
        box.setInformativeText(QString::fromStdString(result.error));
        box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
        break;
    }
    for (auto* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    box.exec();
    // The release page opens only when that button was added and the user clicked it.
    if (open && box.clickedButton() == open) UpdateController::openReleasePage(result);
}

void WorkspaceController::toggleSidebar() {
    sidebarState_.toggle();
}

// Selects the project and tab that hold the leaf, refills that group, focuses the pane and brings
// the window forward. An unknown leaf changes nothing.
void WorkspaceController::jumpTo(const Uuid& leafID) {
    if (!PaneLocator::select(projects_, leafID)) return;
    auto where = PaneLocator::locate(projects_, leafID);
    if (where) {
        rebuildContent(*where->group, *where->project);
        if (auto* pane = paneView(*where->pane)) pane->view().setFocus();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    syncFocusDimming();
}

// Picks the pane whose AttentionKind is highest in that type's ordering. Only a strictly greater
// kind replaces the current best, so among equals the first in project and leaf order wins.
void WorkspaceController::jumpToMostUrgent() {
    std::optional<Uuid> best;
    std::optional<AttentionKind> bestKind;
    for (const auto& project : projects_.projects())
        for (const auto& id : project->allLeafIDs()) {
            auto it = companion_->attention.leafKinds().find(id);
            if (it == companion_->attention.leafKinds().end()) continue;
            if (!bestKind || it->second > *bestKind) {
                best = id;
                bestKind = it->second;
            }
        }
    if (best) jumpTo(*best);
}

// ---- Projects ----

std::shared_ptr<Project> WorkspaceController::addProject(const std::string& directory) {
    // The name is the folder's last component. For /home/u/src/ filename() is empty, so the
    // parent's name, src, is used. The full string is the last fallback.
    std::filesystem::path path(directory);
    auto name = path.filename().string();
    if (name.empty()) name = path.parent_path().filename().string();
    if (name.empty()) name = directory;
    auto project = std::make_shared<Project>(name, directory);
    wireGroup(*project->focusedGroup(), *project);
    // The new project is selected at once.
    projects_.add(project, true);
    return project;
}

void WorkspaceController::addProjectViaDialog() {
    const QString folder = QFileDialog::getExistingDirectory(window_.get(), QStringLiteral("프로젝트로 추가"),
                                                             QString::fromStdString(options_.home));
    // A cancelled dialog returns an empty string and adds nothing.
    if (!folder.isEmpty()) addProject(folder.toStdString());
}

void WorkspaceController::showWorkspaceSettings(Project& project) {
    // Only one sheet exists at a time. An open sheet is brought forward even when it was opened
    // for another project.
    if (workspaceSettingsSheet_) {
        workspaceSettingsSheet_->raise();
        workspaceSettingsSheet_->activateWindow();
        return;
    }
    WorkspaceSettingsSheet::Fields fields;
    fields.name = project.name();
    if (project.directory) fields.folder = homeShortened(*project.directory, options_.home);
    auto* sheet = new WorkspaceSettingsSheet(fields, window_.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    workspaceSettingsSheet_ = sheet;
    const Uuid id = project.id;
    // The project is looked up again by ID because it may have been removed while the sheet was
    // open. Without an entered name, the name stays as it was.
    connect(sheet, &QDialog::finished, this, [this, sheet, id](int result) {
        if (result == QDialog::Accepted)
            if (auto name = sheet->enteredName())
                if (auto p = projects_.find(id)) p->setName(*name);
        refocusActiveSurface();
    });
    sheet->open();
}

void WorkspaceController::deleteProject(Project& project) {
    // Projects without a folder, such as the default one start() creates, are not deleted here.
    if (!project.directory) return;
    if (!confirm(
            QStringLiteral("\"%1\" 워크스페이스를 삭제할까요?").arg(QString::fromStdString(project.name())),
            QStringLiteral("열린 탭과 세션이 종료됩니다. 폴더는 그대로 남습니다.")))
        return refocusActiveSurface();
    // Holds a shared reference so the project and its tabs stay alive while they are forgotten
    // after removal.
    auto keep = projects_.find(project.id);
    auto tabs = keep->allTabs();
    if (!projects_.remove(keep->id)) return;
    for (const auto& tab : tabs)
        forgetTab(*tab);
    sidebar_->forgetProject(keep->id);
    sidebar_->refresh();
}

// A file already open in any group of the selected project is brought forward instead of opening a
// second tab. Otherwise a new viewer tab is added to the focused group and selected.
void WorkspaceController::openViewer(const std::string& path) {
    auto project = projects_.selected();
    if (!project) return;
    for (const auto& group : project->groups.leaves())
        for (const auto& tab : group->tabs.tabs())
            if (tab->viewerPath() == path) {
                project->focusedGroupID = group->id;
                // When the tab is already selected, its content is rebuilt directly instead of
                // changing the selection.
                if (group->tabs.selectedID() == tab->id)
                    rebuildContent(*group, *project);
                else
                    group->tabs.setSelectedID(tab->id);
                refocusActiveSurface();
                return;
            }
    project->focusedGroup()->tabs.add(TabItem::viewer(path), true);
    refocusActiveSurface();
}

// Cancel is both the default and the Escape button, so Enter or Escape never confirms. Only
// clicking the destructive button returns true.
bool WorkspaceController::confirmWithDialog(QWidget* parent, const QString& message, const QString& detail) {
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    for (auto* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    auto* proceed = box.addButton(QStringLiteral("닫기"), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == proceed;
}

} // namespace korvid
