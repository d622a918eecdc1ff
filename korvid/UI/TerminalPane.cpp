/*
 * Wraps a grelmark TerminalView in a widget with a grab-handle strip on top, a dimming layer, a
 * drop-zone overlay and a failure message, all placed by placeOverlays on every resize. prepare
 * stores the launch and start runs it. A process exit is deferred to shellEnded, which reports
 * ordinary exits through onExited and keeps shells that end quickly on screen with an explanation.
 * Drags of other panes show a drop zone and report it through onPaneDropped, while text drops are
 * pasted. TerminalPaneSession owns one pane and terminates and disposes of it when destroyed.
 */
#include "korvid/UI/TerminalPane.h"

#include "korvid/Model/Workspace/DropZones.h"
#include "korvid/UI/DropZoneOverlay.h"
#include "korvid/UI/PaneGrabHandle.h"
#include "korvid/Platform/PaneTrace.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <memory>
#include <utility>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace korvid {

namespace {

// Paints the pane fainter; lets every pointer event through.
class Dimmer final : public QWidget {
public:
    explicit Dimmer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Black at 77 of 255 opacity, about 30 percent, over the whole pane.
        painter.fillRect(rect(), QColor(0, 0, 0, 77));
    }
};

// The colours every pane starts with: a dark blue-grey background, white
// text and a softened 16-colour palette.
void applyPaneColors(grelmark::TerminalView& view) {
    using grelmark::Color;
    // Built once; its 16 entries are installed as the terminal's palette.
    static const std::vector<Color> palette = {
        Color::fromBytes(29, 31, 33),    Color::fromBytes(204, 102, 102), Color::fromBytes(181, 189, 104),
        Color::fromBytes(240, 198, 116), Color::fromBytes(129, 162, 190), Color::fromBytes(178, 148, 187),
        Color::fromBytes(138, 190, 183), Color::fromBytes(197, 200, 198), Color::fromBytes(102, 102, 102),
        Color::fromBytes(213, 78, 83),   Color::fromBytes(185, 202, 74),  Color::fromBytes(231, 197, 71),
        Color::fromBytes(122, 166, 218), Color::fromBytes(195, 151, 216), Color::fromBytes(112, 192, 177),
        Color::fromBytes(234, 234, 234),
    };
    auto& terminal = view.terminal();
    terminal.setBackgroundColor(Color::fromBytes(40, 44, 52));
    terminal.setForegroundColor(Color::fromBytes(255, 255, 255));
    terminal.installPalette(palette);
    view.colorChanged(terminal, std::nullopt);
}

// Hands the process's bytes and sizes to the pane's trace.
class TraceTap final : public grelmark::ByteTap {
public:
    explicit TraceTap(std::unique_ptr<PaneTrace> trace) : trace_(std::move(trace)) {}
    void received(std::span<const std::uint8_t> bytes) override { trace_->received(bytes); }
    void sent(std::span<const std::uint8_t> bytes) override { trace_->sent(bytes); }
    void resized(const winsize& size) override { trace_->resized(size.ws_col, size.ws_row); }

private:
    std::unique_ptr<PaneTrace> trace_;
};

// Turns a wait status into text: the exit code, the signal number, the raw status, or a no-status
// message when none is known.
QString describe(std::optional<int> status) {
    if (!status) return QStringLiteral("상태 모름");
    if (WIFEXITED(*status)) return QStringLiteral("종료 코드 %1").arg(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return QStringLiteral("신호 %1").arg(WTERMSIG(*status));
    return QStringLiteral("상태 %1").arg(*status);
}

} // namespace

TerminalPane::TerminalPane(grelmark::Executor& executor, const grelmark::TerminalViewOptions& options,
                           QWidget* parent)
    : QWidget(parent) {
    view_ = new grelmark::TerminalView(executor, options, this);
    view_->installEventFilter(this);
    applyPaneColors(*view_);
    // The program's title is kept in programTitle_ before the owner's callback is told.
    view_->onTitleChanged = [this](const std::string& title) {
        programTitle_ = title;
        if (onTitleChanged) onTitleChanged(title);
    };
    view_->onProcessExit = [this](std::optional<int> status) {
        // Off the view's own call stack: the owner may delete this pane.
        QTimer::singleShot(0, this, [this, status] { shellEnded(status); });
    };
    handle_ = new PaneGrabHandle(this, this);
    dimmer_ = new Dimmer(this);
    dropIndicator_ = new DropZoneOverlay(this);
    setFocusProxy(view_);
    setAcceptDrops(true);
    setMinimumSize(40, 30);
}

TerminalPane::~TerminalPane() {
    // Cleared first because the view is a child that QWidget's destructor deletes later; a
    // callback during that would reach a half-destroyed pane.
    view_->onProcessExit = nullptr;
    view_->onTitleChanged = nullptr;
}

void TerminalPane::traceWith(std::unique_ptr<PaneTrace> trace) {
    if (trace) view_->process().setByteTap(std::make_shared<TraceTap>(std::move(trace)));
}

bool TerminalPane::start(const Launch& launch) {
    prepare(launch);
    return start();
}

void TerminalPane::prepare(const Launch& launch) {
    launch_ = launch;
}

bool TerminalPane::start() {
    // A pane starts its shell only once; later calls only report whether it is still running.
    if (hasStarted()) return isRunning();
    started_ = std::chrono::steady_clock::now();
    if (message_) message_->hide();
    if (view_->startProcess(launch_.program, {}, launch_.environment, launch_.argv0, launch_.directory))
        return true;
    // A failed launch goes through the exit path with no status.
    shellEnded(std::nullopt);
    return false;
}

bool TerminalPane::hasDrawn() const {
    // The prompt counts as drawn once the cursor has left the top-left cell.
    return view_->terminal().getCursorLocation() != std::pair<int, int>{0, 0};
}

std::int32_t TerminalPane::shellPid() const {
    return view_->process().running() ? view_->process().shellPid() : 0;
}

bool TerminalPane::isRunning() const {
    return view_->process().running();
}

// Busy when a job other than the shell holds the terminal's foreground: tcgetpgrp must return a
// positive group id that differs from the shell's pid. The -1 it returns on error counts as idle.
bool TerminalPane::isBusy() const {
    if (!isRunning()) return false;
    const int fd = view_->process().childFd();
    if (fd < 0) return false;
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground > 0 && foreground != view_->process().shellPid();
}

QString TerminalPane::failure() const {
    // Returns the failure text only while the message is showing; start() hides it again.
    return message_ && !message_->isHidden() ? message_->text() : QString();
}

void TerminalPane::terminate() {
    view_->process().terminate();
}

// Polls every 50 ms and runs action once the cursor has left the origin and then stayed at one
// spot for three more ticks. For example, cursor positions (0,0), (0,5), (0,5), (0,5), (0,5) give
// still counts 0, 0, 1, 2, 3, so the action fires on the fifth tick. Polling stops when a started
// shell ends or after 200 ticks, about 10 seconds.
void TerminalPane::whenPromptDrawn(std::function<void()> action) {
    auto* poll = new QTimer(this);
    poll->setInterval(50);
    struct State {
        std::pair<int, int> last{0, 0};
        int still = 0;
        int ticks = 0;
    };
    auto state = std::make_shared<State>();
    connect(poll, &QTimer::timeout, this, [this, poll, state, action = std::move(action)] {
        const auto cursor = view_->terminal().getCursorLocation();
        const bool moved = cursor != std::pair<int, int>{0, 0};
        state->still = moved && cursor == state->last ? state->still + 1 : 0;
        state->last = cursor;
        const bool done = state->still >= 3;
        // A shell held back (not started yet) is still to come.
        const bool ended = hasStarted() && !isRunning();
        if (done && isRunning()) action();
        if (done || ended || ++state->ticks > 200) poll->deleteLater();
        if (done || ended || state->ticks > 200) poll->stop();
    });
    poll->start();
}

void TerminalPane::setDimmed(bool dimmed) {
    if (dimmed == dimmed_) return;
    dimmed_ = dimmed;
    dimmer_->setVisible(dimmed);
    if (dimmed) dimmer_->raise();
}

void TerminalPane::setLeafID(const Uuid& id) {
    handle_->setLeafID(id);
}

std::optional<Uuid> TerminalPane::leafID() const {
    return handle_->leafID();
}

void TerminalPane::shellEnded(std::optional<int> status) {
    const auto ran = std::chrono::steady_clock::now() - started_;
    // A shell that ran for at least quickExit is an ordinary exit and is reported to the owner. A
    // shorter run leaves the pane open with a message and does not restart the shell.
    if (ran >= quickExit) {
        if (onExited) onExited();
        return;
    }
    // The label is created on first use and reused for later failures.
    if (!message_) {
        message_ = new QLabel(this);
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        message_->setAlignment(Qt::AlignCenter);
        message_->setAutoFillBackground(true);
        message_->setStyleSheet(
            QStringLiteral("QLabel { background: #282c34; color: #e5c07b; padding: 16px; }"));
    }
    message_->setText(
        QStringLiteral("셸이 시작하자마자 끝났습니다: %1 (%2)\n이 창은 다시 시작하지 않고 그대로 둡니다. "
                       "닫으려면 창 닫기를 쓰세요.")
            .arg(QString::fromStdString(launch_.program), describe(status)));
    // Geometry is set before showing, so a label created just now covers the view area at once.
    placeOverlays();
    message_->show();
    message_->raise();
}

void TerminalPane::placeOverlays() {
    // The handle takes a strip of PaneGrabHandle::height at the top, and the view and message fill
    // the rest; the dimmer and drop overlay cover the whole pane.
    handle_->setGeometry(0, 0, width(), PaneGrabHandle::height);
    const QRect below = rect().adjusted(0, PaneGrabHandle::height, 0, 0);
    view_->setGeometry(below);
    dimmer_->setGeometry(rect());
    dropIndicator_->setGeometry(rect());
    if (message_) message_->setGeometry(below);
}

void TerminalPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool TerminalPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::FocusIn && onFocused) onFocused();
    return QWidget::eventFilter(watched, event);
}

std::optional<QString> TerminalPane::textOf(const QMimeData& data) const {
    // A dropText hook, when set, replaces the built-in rule entirely.
    if (dropText) return dropText(data);
    // File names are never typed unquoted.
    if (data.hasUrls() || !data.hasText() || data.text().isEmpty()) return std::nullopt;
    return data.text();
}

std::optional<Uuid> TerminalPane::otherPane(const QMimeData* data) const {
    if (!data) return std::nullopt;
    auto source = PaneGrabHandle::draggedPane(*data);
    // A pane dragged onto itself, judged by leaf id, does not count as another pane.
    if (!source || source == leafID()) return std::nullopt;
    return source;
}

PaneDropZone TerminalPane::zoneAt(QPointF point) const {
    return DropZones::pane(Point{point.x(), point.y()}, Size{double(width()), double(height())});
}

void TerminalPane::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && event->mimeData()->hasFormat(QLatin1String(PaneGrabHandle::mimeType))) {
        // A pane is never dropped on itself; another pane shows where it
        // would go.
        if (!otherPane(event->mimeData())) return event->ignore();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        dropIndicator_->showZone(zoneAt(event->position()));
        return;
    }
    if (event->mimeData() && textOf(*event->mimeData())) event->acceptProposedAction();
}

void TerminalPane::dragMoveEvent(QDragMoveEvent* event) {
    // Drags that are not another pane go to the base handler and never show the zone overlay.
    if (!otherPane(event->mimeData())) return QWidget::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropIndicator_->showZone(zoneAt(event->position()));
}

void TerminalPane::dragLeaveEvent(QDragLeaveEvent*) {
    dropIndicator_->clear();
}

void TerminalPane::dropEvent(QDropEvent* event) {
    dropIndicator_->clear();
    if (auto source = otherPane(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        const PaneDropZone zone = zoneAt(event->position());
        // The move rebuilds the views this drop is delivered to: it waits
        // until the drag has returned.
        QTimer::singleShot(0, this, [this, source = *source, zone] {
            if (onPaneDropped) onPaneDropped(source, zone);
        });
        return;
    }
    auto text = event->mimeData() ? textOf(*event->mimeData()) : std::nullopt;
    if (!text) return;
    event->acceptProposedAction();
    // Focus moves to the view before pasting, so the text reaches the pane it was dropped on.
    view_->setFocus();
    view_->paste(*text);
}

TerminalPaneSession::~TerminalPaneSession() {
    if (!pane_) return;
    pane_->terminate();
    pane_->hide();
    // Detached from its parent before deleteLater, so the parent stops laying it out and cannot
    // delete it first.
    pane_->setParent(nullptr);
    pane_->deleteLater();
}

void TerminalPaneSession::terminate() {
    if (pane_) pane_->terminate();
}

std::int32_t TerminalPaneSession::shellPid() const {
    return pane_ ? pane_->shellPid() : 0;
}

TerminalPane* TerminalPaneSession::paneOf(const PaneLeaf& leaf) {
    // Null when the leaf's session is missing or is of another kind.
    auto* session = dynamic_cast<TerminalPaneSession*>(leaf.session());
    return session ? session->pane() : nullptr;
}

} // namespace korvid
