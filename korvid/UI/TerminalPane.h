#pragma once
// One pane of a terminal tab: the terminal view running the user's login
// shell, under a grab handle that shows the pane's title and drags the pane
// elsewhere.  It reports the titles the program sets and the end of the shell;
// a shell that ends at once (a missing shell, a broken start-up file) leaves
// the pane open with a message instead of closing it, so that the workspace
// never starts it again in a loop.

#include "Grelmark/View/TerminalView.h"
#include "korvid/Model/Workspace/PaneLeaf.h"
#include "korvid/Model/Workspace/WorkspaceTypes.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMimeData;

namespace korvid {

class DropZoneOverlay;
class PaneGrabHandle;
class PaneTrace;

class TerminalPane : public QWidget {
    Q_OBJECT

public:
    struct Launch {
        std::string program;
        std::string argv0; // "-zsh": a login shell
        std::vector<std::string> environment;
        std::string directory; // entered in the child only
    };
    // A shell that ends sooner than this after its start keeps its pane.
    static constexpr std::chrono::milliseconds quickExit{1000};

    TerminalPane(grelmark::Executor& executor, const grelmark::TerminalViewOptions& options,
                 QWidget* parent = nullptr);
    ~TerminalPane() override;

    // Records what the pane's program reads and writes; given before start().
    void traceWith(std::unique_ptr<PaneTrace> trace);
    bool start(const Launch& launch);
    // Keeps what to start without starting it yet; start() then starts it.
    void prepare(const Launch& launch);
    bool start();
    bool hasStarted() const { return started_ != std::chrono::steady_clock::time_point{}; }
    // The folder the shell starts (or started) in.
    const std::string& startDirectory() const { return launch_.directory; }
    // The shell has drawn something: the cursor left the top-left corner.
    bool hasDrawn() const;
    grelmark::TerminalView& view() const { return *view_; }

    std::int32_t shellPid() const;
    bool isRunning() const;
    // A program other than the shell holds the terminal's foreground.
    bool isBusy() const;
    // The message shown after a shell that ended at once; empty otherwise.
    QString failure() const;
    void terminate();
    // Runs `action` once the shell has drawn its first prompt: the cursor
    // left the top-left corner and then stayed put for a moment.  Dropped
    // when the shell ends first or nothing is drawn within ten seconds (a
    // shell prepared but not started yet is waited for).
    void whenPromptDrawn(std::function<void()> action);
    // Drawn fainter while another pane has the focus.
    void setDimmed(bool dimmed);
    bool isDimmed() const { return dimmed_; }

    // The workspace's id of this pane, carried by drags of it.
    void setLeafID(const Uuid& id);
    std::optional<Uuid> leafID() const;
    PaneGrabHandle& handle() const { return *handle_; }
    const DropZoneOverlay& dropIndicator() const { return *dropIndicator_; }
    // The last title the program set; empty when it set none.
    const std::string& programTitle() const { return programTitle_; }

    // Called on the event loop, after the view's own handling.
    std::function<void(const std::string&)> onTitleChanged;
    std::function<void()> onExited;
    std::function<void()> onFocused;
    // Turns dropped data into the text typed into the shell (file names as
    // quoted paths); nothing refuses the drop.  Unset: plain text only.
    std::function<std::optional<QString>(const QMimeData&)> dropText;
    // Another pane was dropped here, on the zone beside this one.  Called
    // on a later turn of the event loop, after the drag has ended.
    std::function<void(const Uuid& source, PaneDropZone zone)> onPaneDropped;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A pane other than this one that the drag carries.
    std::optional<Uuid> otherPane(const QMimeData* data) const;
    PaneDropZone zoneAt(QPointF point) const;
    void shellEnded(std::optional<int> status);
    void placeOverlays();
    std::optional<QString> textOf(const QMimeData& data) const;

    grelmark::TerminalView* view_ = nullptr;
    PaneGrabHandle* handle_ = nullptr;
    DropZoneOverlay* dropIndicator_ = nullptr;
    std::string programTitle_;
    QLabel* message_ = nullptr;
    QWidget* dimmer_ = nullptr;
    Launch launch_;
    std::chrono::steady_clock::time_point started_;
    bool dimmed_ = false;
};

// The pane's session as the workspace model sees it; owns the widget.
class TerminalPaneSession : public PaneSession {
public:
    explicit TerminalPaneSession(TerminalPane* pane) : pane_(pane) {}
    ~TerminalPaneSession() override;
    TerminalPaneSession(const TerminalPaneSession&) = delete;
    TerminalPaneSession& operator=(const TerminalPaneSession&) = delete;

    void terminate() override;
    std::int32_t shellPid() const override;
    TerminalPane* pane() const { return pane_; }

    static TerminalPane* paneOf(const PaneLeaf& leaf);

private:
    QPointer<TerminalPane> pane_;
};

} // namespace korvid
