#pragma once
// The application controller of the workspace window: it owns the projects
// and their panes, the agent companion and the window, turns model changes
// into views, runs every command and asks before ending running programs.

// Qt first: the meta-object compiler reads the standard headers after it.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "Grelmark/Host/ChildProgram.h"
#include "Grelmark/View/QtExecutor.h"
#include "Grelmark/View/TerminalView.h"
#include "korvid/App/FontWiring.h"
#include "korvid/Model/Files/FileTreeSelection.h"
#include "korvid/Model/Settings/KorvidConfig.h"
#include "korvid/Model/Support/UpdateCheck.h"
#include "korvid/Model/Workspace/PaneLocator.h"
#include "korvid/Model/Workspace/SessionSaveScheduler.h"
#include "korvid/Model/Workspace/SidebarState.h"
#include "korvid/Model/Workspace/Workspace.h"
#include "korvid/Platform/AgentCompanion.h"
#include "korvid/Platform/JsonUserDefaults.h"
#include "korvid/UI/ShortcutTable.h"
#include "korvid/UI/WorkspaceSettingsSheet.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace korvid {

class AttentionWiring;
class FileViewerWidget;
class ProgramAlertsWiring;
class ImeTrace;
class PtyTrace;
class SettingsWiring;
class ShellStartQueue;
class UpdateController;
class X11ShortcutFilter;
class MainWindow;
class SidebarWidget;
class StatusBarWidget;
class TabGroupView;
class TerminalPane;

class WorkspaceController : public QObject {
    Q_OBJECT

public:
    struct Options {
        KorvidConfig config;
        // The configuration file the settings window writes; empty: the
        // changes apply to this run only.
        std::filesystem::path configFile;
        // The environment of every shell (ShellEnvironment::build).
        std::vector<std::string> environment;
        std::string home;
        grelmark::LoginShell shell;
        grelmark::RendererChoice renderer = grelmark::RendererChoice::automatic;
        std::filesystem::path defaultsFile;
        // Where the workspace is saved and restored from; none: not kept.
        std::optional<std::filesystem::path> sessionFile;
        AgentCompanion::Options companion;
        // Off in tests that must not touch the agent's settings.
        bool startCompanion = true;
        // The develop menu (test notification).
        bool developMenu = false;
        // The update feed of this build; empty: the update check is off.
        std::string updateFeed;
        // Font downloads and the font catalogue of the settings window.
        FontSetup fonts;
        // The folder of the panes' byte traces; empty: no traces.
        std::string ptyTraceDirectory;
        // The file of the panes' key and input-method trace; empty: none.
        std::string imeTraceFile;

        // The running user, channel, configuration and session bus.
        static Options forRunningApplication();
    };

    explicit WorkspaceController(Options options);
    ~WorkspaceController() override;

    // Builds the window and menus, creates the default project when there is
    // none, wires and starts the companion and the timers, shows the window.
    void start();

    MainWindow& window() const { return *window_; }
    ProjectsController& projects() { return projects_; }
    Workspace& workspace() { return *workspace_; }
    AgentCompanion& companion() { return *companion_; }
    SettingsWiring& settings() { return *settings_; }
    AttentionWiring& attention() { return *attention_; }
    UpdateController& updates() { return *updates_; }
    const KorvidConfig& config() const { return options_.config; }

    void run(Command command);
    std::shared_ptr<Project> addProject(const std::string& directory);
    // Opens the workspace settings sheet of the project (or raises the open
    // one); a saved name goes to the model.
    void showWorkspaceSettings(Project& project);
    WorkspaceSettingsSheet* workspaceSettingsSheet() const { return workspaceSettingsSheet_; }
    const SidebarState& sidebarState() const { return sidebarState_; }
    void openViewer(const std::string& path);
    // Selects the pane's project and tab, focuses it and raises the window.
    void jumpTo(const Uuid& leafID);
    void requestClose(Project& project, TabGroup& group, TabCloseScope scope, const Uuid& anchor);
    // Asks when programs other than idle shells run; true when the window
    // may close (every pane then ends).
    bool requestQuit();
    // Saves the workspace at once (quit, end of the desktop session).
    void saveSessionNow();
    // A changed configuration, applied live: the font to every pane, what
    // programs may read back, the padding, and the renderer of new panes.
    void applyConfig(const KorvidConfig& config);
    // Fonts were installed: every pane chooses its font again.
    void fontsDidChange();

    TabGroupView* groupView(const Uuid& groupID) const;
    static TerminalPane* paneView(const PaneLeaf& leaf);
    FileViewerWidget* viewer(const Uuid& tabID) const;
    // The focused group's selected tab's focused pane of the selected project.
    std::shared_ptr<PaneLeaf> focusedLeaf() const;
    std::shared_ptr<TabItem> focusedTab() const;
    // Panes the user sees now (the selected tabs of the selected project).
    std::vector<Uuid> shownLeafIDs() const;

    // A warning with "닫기" and "취소"; Escape and Return cancel.  True
    // when the user chose to go on.
    static bool confirmWithDialog(QWidget* parent, const QString& message, const QString& detail);

    // Confirmation before ending running programs; true to go on.  The
    // default is confirmWithDialog on the window.
    std::function<bool(const QString& message, const QString& detail)> confirm;
    // Hook points for windows built elsewhere: the settings window and the
    // list of panes that need attention.  Unset: the settings command does
    // nothing and the attention command jumps to the most urgent pane.
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenAttentionList;
    // Turns dropped data, and pasted file lists, into the text typed into a
    // pane: files as quoted shell words.  Nothing: the drop is refused (the
    // paste types the clipboard's text).
    std::function<std::optional<QString>(const QMimeData&)> pasteText;

signals:
    // Each command as it starts, whether from a key, a menu or a caller.
    void commandRan(korvid::Command command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The command a chord pressed in `widget` runs, or none when the key is
    // the widget's own (a composing input method, a text field's editing keys).
    std::optional<Command> shortcutFor(QWidget* widget, const Chord& chord) const;
    WorkspaceHooks hooks();
    std::shared_ptr<PaneLeaf> makeLeaf(const std::optional<std::string>& directory);
    grelmark::TerminalViewOptions viewOptions() const;
    void wireGroup(TabGroup& group, Project& project);
    void wireLeaf(PaneLeaf& leaf, TabItem& tab, Project& project);
    void wireTabs(TabGroup& group);
    void forgetPane(const Uuid& leafID);
    void forgetTab(const TabItem& tab);

    void rebuildWorkArea(Project& project);
    void rebuildContent(TabGroup& group, Project& project);
    TabGroupView* ensureGroupView(const std::shared_ptr<TabGroup>& group, Project& project);
    void refreshBars();
    void refreshChrome();
    void refreshStatusDirectory();
    void refreshWindowTitle();
    void refocusActiveSurface();
    void syncFocusDimming();
    void clearVisibleAttention();

    void closeFocusedSurface();
    void cyclePane(int delta);
    void focusDirection(FocusDirection direction);
    void changeFontSize(std::optional<double> size);
    void toggleSidebar();
    void wireProject(Project& project);
    // A pane dragged onto another pane, onto a tab bar or onto a group's
    // content; the pane's shell keeps running.
    void dropPaneOnPane(const Uuid& source, const Uuid& target, PaneDropZone zone);
    void dropPaneOnBar(const Uuid& source, const Uuid& groupID, std::size_t index);
    void dropPaneOnGroup(const Uuid& source, const Uuid& groupID, TabDropZone zone);
    // The title of a tab made from a pane: what its program set, else the
    // project's name.
    std::string titleForMovedPane(const PaneLeaf& leaf, const Project& project) const;
    void focusPaneView(const Uuid& leafID);
    // Selects a moved tab, focuses its group and its pane or viewer.
    void focusTab(Project& project, const Uuid& tabID);
    // Each shown pane's handle: its folder, home written "~", else the
    // tab's title.
    void refreshPaneTitles();
    void deleteProject(Project& project);
    void addProjectViaDialog();
    void jumpToMostUrgent();
    bool anyBusy(const std::vector<std::shared_ptr<PaneLeaf>>& panes) const;
    void showUpdateResult(const UpdateCheckResult& result);
    void restoreSession();
    void saveSession();
    void scheduleSave();

    Options options_;
    double initialFontSize_ = 13;
    // The drawing path chosen at start (new panes can go to the CPU, never
    // to a GPU path the process did not prepare for).
    grelmark::RendererChoice startRenderer_ = grelmark::RendererChoice::automatic;
    grelmark::QtExecutor executor_;
    ProjectsController projects_;
    std::unique_ptr<Workspace> workspace_;
    JsonUserDefaults defaults_;
    std::unique_ptr<AgentCompanion> companion_;
    std::unique_ptr<AttentionWiring> attention_;
    std::unique_ptr<ProgramAlertsWiring> programAlerts_;
    std::unique_ptr<SettingsWiring> settings_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<PtyTrace> ptyTrace_;
    std::shared_ptr<ImeTrace> imeTrace_;
    std::unique_ptr<X11ShortcutFilter> x11Shortcuts_;
    FileTreeSelection fileSelection_;
    SidebarState sidebarState_;
    std::unique_ptr<MainWindow> window_;
    SidebarWidget* sidebar_ = nullptr;
    StatusBarWidget* statusBar_ = nullptr;
    std::map<Uuid, QPointer<TabGroupView>> groupViews_;
    std::map<Uuid, QPointer<FileViewerWidget>> viewers_;
    QTimer cwdTimer_;
    QTimer periodicSave_;
    std::unique_ptr<SaveTimer> saveTimer_;
    std::unique_ptr<SessionSaveScheduler> saveScheduler_;
    // While a saved workspace is restored, new panes' shells are held
    // here instead of starting at once.
    std::unique_ptr<ShellStartQueue> shellStarts_;
    bool holdShells_ = false;
    QPointer<WorkspaceSettingsSheet> workspaceSettingsSheet_;
    bool quitting_ = false;
};

} // namespace korvid
