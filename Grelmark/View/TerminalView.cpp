/*
 * A Qt widget that runs a terminal: output from the child process is fed to `terminal_`, and
 * `scheduler_` later calls `display()`, which turns the terminal's update range, cursor moves and
 * scrolling into `rowsChanged` or `everythingChanged` calls on the installed surface; the surface
 * then reads rows and overlays back through `addOverlays`. Keys, input-method text, pastes and
 * mouse events go the other way: each is converted to bytes and passed through `sendUserInput` to
 * the process, or handled locally as selection, scrolling, link opening or find. `lastCursor_`,
 * `selecting_` and `preeditText_` are shared across these paths. `lastCursor_` is reset whenever
 * the screen position of every row changes, so that the next `display()` marks the cursor row
 * again.
 */
#include "Grelmark/View/TerminalView.h"

#include "Grelmark/View/CpuSurface.h"
#include "Grelmark/View/FindBar.h"
#include "Grelmark/View/GlSurface.h"
#include "Grelmark/View/LinkHover.h"
#include "Grelmark/View/PasteWriter.h"
#include "Grelmark/View/ProgressBar.h"
#include "Grelmark/View/QtKeyMapping.h"
#include "Grelmark/View/RowData.h"
#include "Grelmark/View/TerminalFind.h"
#include "Grelmark/View/VisualBell.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>

#include <climits>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace grelmark {

// The input method's composition, drawn over the cursor: the text on the
// terminal's colours with a line under it, as wide as its cells.
class PreeditOverlay final : public QWidget {
public:
    // A child of the view that is transparent to the mouse, takes no focus and starts hidden, so
    // it never takes clicks or keys from the view.
    explicit PreeditOverlay(TerminalView& view) : QWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    // The width is the cell count times the cell width, rounded up. The overlay is shifted left so
    // that it ends at the surface's right edge. For example, with right = 800, w = 60 and a cursor
    // at x = 780, x becomes 740. When w is wider than the whole area, x is 0.
    void show(const QString& text, QPoint cursorTopLeft, int cells) {
        text_ = text;
        const ViewFont& font = view_.font();
        const int w = int(std::ceil(cells * font.cellWidth()));
        const int right = view_.surface() ? view_.surface()->widget()->width() : view_.width();
        int x = cursorTopLeft.x();
        if (x + w > right) x = std::max(0, right - w);
        setGeometry(x, cursorTopLeft.y(), w, int(std::ceil(font.cellHeight())));
        // Raised so that it sits above the surface widget, which `installSurface` lowers.
        raise();
        QWidget::show();
        update();
    }

protected:
    // Each code point gets a slot of one or two cells, and the glyph is centred in its slot. A
    // glyph wider than its slot starts at the slot's left edge, because of the max with 0. The
    // baseline comes from the metrics divided by the font's scale, which is the inverse of the `*
    // scale()` that `mouseEvent` uses to get pixel coordinates.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ViewFont& font = view_.font();
        const QColor fg = QColor::fromRgba(view_.colors().foreground());
        painter.fillRect(rect(), QColor::fromRgba(view_.colors().background()));
        painter.setFont(font.font());
        painter.setPen(fg);
        const qreal baseline = font.metrics().baseline / font.scale();
        qreal x = 0;
        for (const char32_t c : text_.toStdU32String()) {
            const int cells = preeditCellWidth(c);
            const QString s = QString::fromUcs4(&c, 1);
            const qreal advance = painter.fontMetrics().horizontalAdvance(s);
            const qreal slot = cells * font.cellWidth();
            painter.drawText(QPointF(x + std::max(0.0, (slot - advance) / 2), baseline), s);
            x += slot;
        }
        // The underline is one pixel high and sits one pixel above the bottom edge, in the
        // foreground colour.
        painter.fillRect(0, height() - 2, width(), 1, fg);
    }

public:
    // A fixed table of ranges: a code point inside any listed range counts as two cells, and every
    // other code point, combining marks included, counts as one. For example, 0xAC00 gives 2 and
    // 'a' gives 1. `updatePreedit` sums these widths to size the overlay.
    static int preeditCellWidth(char32_t c) {
        const bool wide =
            (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
            (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
        return wide ? 2 : 1;
    }

private:
    TerminalView& view_;
    QString text_;
};

// Members are built in declaration order. Terminal options are clamped before the terminal exists,
// and the scheduler's two callbacks draw a frame and report whether synchronized output holds
// drawing back.
TerminalView::TerminalView(Executor& executor, TerminalViewOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), executor_(executor),
      font_(std::make_unique<ViewFont>(options_.fontFamily, options_.fontSize,
                                       qApp ? qApp->devicePixelRatio() : 1, options_.fontFallbacks,
                                       options_.fontLanguages)),
      terminal_(
          this,
          [&] {
              // Columns and rows are raised to the terminal's minimums, and a negative scrollback
              // becomes 0.
              TerminalOptions o;
              o.cols = std::max(options_.cols, Terminal::MINIMUM_COLS);
              o.rows = std::max(options_.rows, Terminal::MINIMUM_ROWS);
              o.scrollback = std::max(options_.scrollback, 0);
              o.cursorStyle = options_.cursorStyle;
              o.allowImageFileTransmission = options_.allowImageFileTransmission;
              return o;
          }(),
          &executor),
      process_(*this, executor),
      scheduler_(
          executor, [this] { display(); }, [this] { return terminal_.synchronizedOutputActive; }),
      selection_(terminal_) {
    // A selection change only alters highlights, so only rows whose highlights differ are drawn
    // again.
    selection_.onChange = [this] { overlaysChanged(); };
    // While a drag is past the top or bottom edge, `autoScroll` runs every 50 ms.
    autoScrollTimer_.setInterval(50);
    connect(&autoScrollTimer_, &QTimer::timeout, this, [this] { autoScroll(); });
    // The buffer is zeroed and one byte shorter is passed to gethostname, so the name stays
    // terminated even if it is cut short. On failure `localHostName` is left as it was.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) terminal_.localHostName = host;
    // Colours are read before the first frame.
    colors_.update(terminal_);

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The view paints nothing itself: `layoutChildren` gives the surface the text area and the
    // scroll bar the strip to its right.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->setCursor(Qt::ArrowCursor);
    // `updatingScrollBar_` is set while `updateScrollBar` changes the bar, so the bar's own value
    // changes do not loop back into `scrollToRow`.
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!updatingScrollBar_) scrollToRow(value);
    });
    preedit_ = new PreeditOverlay(*this);
    progressBar_ = new ProgressBar(executor_, this);
    visualBell_ = new VisualBell(this);
    // `layoutOverlays` does nothing until `find_` exists, so the overlay widgets above are all in
    // place by then.
    find_ = std::make_unique<TerminalFind>(*this);
    linkHover_ = std::make_unique<LinkHover>(terminal_);
    input_ = std::make_unique<PasteWriter>(process_);
    setMouseTracking(true);

    // Each tick flips the blink phase and marks the cursor's row for drawing; `restartBlink`
    // decides whether the timer runs.
    blinkTimer_.setInterval(600);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        markCursorRows();
    });

    // OpenGL is tried unless the CPU renderer was chosen. A null result, with or without a reason
    // in `declined`, falls back to `CpuSurface`.
    const bool wantGl = options_.renderer != RendererChoice::cpu;
    TerminalSurface* surface = nullptr;
    std::string declined;
    if (wantGl) surface = makeGlSurface(*this, &declined);
    if (!surface) surface = new CpuSurface(*this);
    if (!declined.empty())
        // Told once the owner has had the chance to set onLog.
        QTimer::singleShot(0, this, [this, declined] {
            // Queued with `this` as context, so it is dropped if the view is destroyed first.
            if (onLog) onLog("renderer: " + declined + ", drawing with QPainter");
        });
    installSurface(surface);
    // The widget starts at exactly the pixel size of the terminal's grid.
    resize(sizeForGrid(terminal_.cols, terminal_.rows));
    updateScrollBar();
    restartBlink();
}

// The process is stopped first, and then the view is detached as the terminal's delegate before
// its members are destroyed.
TerminalView::~TerminalView() {
    process_.terminate();
    terminal_.setDelegate(nullptr);
}

// Passes everything to `process_`, and its result says whether the start succeeded.
bool TerminalView::startProcess(const std::string& executable, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment, const std::string& execName,
                                const std::optional<std::string>& currentDirectory) {
    return process_.startProcess(executable, args, environment, execName, currentDirectory);
}

// The old surface widget is hidden at once and deleted later, because this may run while that
// widget is still in use. The new one takes no focus and no mouse events, so keys and clicks reach
// the view. It is lowered under the scroll bar and overlays, laid out, and told to draw
// everything.
void TerminalView::installSurface(TerminalSurface* surface) {
    if (surface_) {
        QWidget* old = surface_->widget();
        old->hide();
        old->deleteLater();
    }
    surface_ = surface;
    surface_->widget()->setFocusPolicy(Qt::NoFocus);
    surface_->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface_->widget()->lower();
    surface_->widget()->show();
    layoutChildren();
    layoutOverlays();
    surface_->everythingChanged();
}

// Logs at once but swaps surfaces on the next turn of the event loop. If several failures queue
// swaps, the first one installs the CPU surface and each later one sees the name "cpu" and
// returns.
void TerminalView::fallBackToCpu(const std::string& reason) {
    if (onLog) onLog("renderer: OpenGL unavailable (" + reason + "), drawing with QPainter");
    // Not from inside the failing surface's own callbacks.
    QTimer::singleShot(0, this, [this] {
        if (surface_ && std::string_view(surface_->name()) == "cpu") return;
        installSurface(new CpuSurface(*this));
    });
}

// For example, 80 columns of 8.4 px give ceil(672) = 672, plus a 15 px scroll bar gives 687. The
// height has no bar added. The null check covers calls made before the scroll bar exists.
QSize TerminalView::sizeForGrid(int cols, int rows) const {
    const int bar = scrollBar_ ? scrollBar_->sizeHint().width() : 0;
    return QSize(int(std::ceil(cols * font_->cellWidth())) + bar, int(std::ceil(rows * font_->cellHeight())));
}

QSize TerminalView::sizeHint() const {
    return sizeForGrid(terminal_.cols, terminal_.rows);
}

// The scroll bar takes its hinted width at the right edge, and the surface takes the rest, never
// less than 0 wide.
void TerminalView::layoutChildren() {
    const int bar = scrollBar_->sizeHint().width();
    scrollBar_->setGeometry(width() - bar, 0, bar, height());
    if (surface_) surface_->widget()->setGeometry(0, 0, std::max(0, width() - bar), height());
    layoutOverlays();
}

// The area is the same text area that `bell` uses. The find bar is placed only while it shows;
// `TerminalFind` keeps the area for a bar made later. The progress bar is always placed.
void TerminalView::layoutOverlays() {
    if (!find_) return;
    const QRect area(0, 0, std::max(0, width() - scrollBar_->sizeHint().width()), height());
    if (find_->visible()) find_->place(area);
    progressBar_->place(area);
}

// Appends, for one ring row, the selection, then the find matches, then the underline of the
// hovered link to the row's draw data.
void TerminalView::addOverlays(int ringRow, render::RowDrawData& out) const {
    addSelection(selection_, ringRow, terminal_.cols, selectionColor(), out);
    find_->addMatches(ringRow, terminal_.cols, out);
    linkHover_->addUnderline(ringRow, font_->metrics(), colors_.palette.foreground, out);
}

// Does nothing before a surface is installed.
void TerminalView::overlaysChanged() {
    if (surface_) surface_->highlightsChanged();
}

// `winsize` fields are unsigned short, so each value is clamped to 0..65535. Pixel sizes are cells
// times the integer metrics; for example, 80 columns at 9 px give ws_xpixel = 720.
winsize TerminalView::windowSize() const {
    winsize size{};
    auto clamp16 = [](double v) { return static_cast<unsigned short>(std::clamp(v, 0.0, 65535.0)); };
    size.ws_col = clamp16(terminal_.cols);
    size.ws_row = clamp16(terminal_.rows);
    size.ws_xpixel = clamp16(double(terminal_.cols) * font_->metrics().cellWidth);
    size.ws_ypixel = clamp16(double(terminal_.rows) * font_->metrics().cellHeight);
    return size;
}

// `row` is screen-relative: yBase + y − yDisp. For example, with yBase 100, y 5 and yDisp 50, row
// is 55, which is past 24 rows, so the cursor is not visible. `x` can reach `cols`, hence the cap
// at cols − 1. The blink's off phase hides the cursor only while focused, and any preedit hides it
// because the overlay draws there.
CursorState TerminalView::cursorState() const {
    CursorState c;
    const Buffer& buffer = terminal_.activeBuffer();
    c.col = std::min(buffer.x(), terminal_.cols - 1);
    c.row = buffer.yBase() + buffer.y() - buffer.yDisp();
    c.focused = focused_;
    c.style = terminal_.options.cursorStyle;
    const bool blinking = c.style == CursorStyle::blinkBlock || c.style == CursorStyle::blinkUnderline ||
                          c.style == CursorStyle::blinkBar;
    c.visible = !terminal_.cursorHidden && c.row >= 0 && c.row < terminal_.rows && c.col >= 0 &&
                (!blinking || !focused_ || blinkOn_) && preeditText_.isEmpty();
    const auto& lines = buffer.lines();
    const int index = buffer.yBase() + buffer.y();
    // When the cell under the cursor is a wide character, the cursor covers both of its cells.
    if (index >= 0 && index < lines.count()) {
        const BufferLine& line = const_cast<Buffer&>(buffer).lines()[index];
        if (line.getWidth(c.col) == 2) c.width = 2;
    }
    return c;
}

// ---- Showing output ----

void TerminalView::dataReceived(std::span<const uint8_t> slice) {
    // Drawing is not done here: the scheduler decides when `display()` runs. The find matches are
    // counted again for the new text.
    terminal_.feed(slice);
    scheduler_.outputArrived();
    find_->contentChanged();
    // The text under a highlighted link may have changed: look again.
    if (linkHover_->clear()) {
        // Called with no position, so the pointer is read again, and Control is taken from the
        // live keyboard state.
        updateLinkHover(std::nullopt, (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
        overlaysChanged();
    }
}

// Both the previous and the current cursor rows are redrawn, so the old cursor is erased. After
// `lastCursor_` is reset, only the new row is marked.
void TerminalView::markCursorRows() {
    if (!surface_) return;
    const CursorState now = cursorState();
    if (lastCursor_) surface_->rowsChanged(lastCursor_->row, lastCursor_->row);
    surface_->rowsChanged(now.row, now.row);
    lastCursor_ = now;
}

// Run by the scheduler. It does nothing during synchronized output; when that ends,
// `synchronizedOutputChanged` tells the scheduler, and the deferred frame follows.
void TerminalView::display() {
    if (terminal_.synchronizedOutputActive || !surface_) return;
    if (colors_.update(terminal_)) styleChanged();
    if (auto range = terminal_.getUpdateRange()) {
        // The update range is in live-screen rows and is clamped to the screen before use.
        const int first = std::clamp(range->first, 0, terminal_.rows - 1);
        const int last = std::clamp(range->second, 0, terminal_.rows - 1);
        // Output over the selected text ends the selection; output elsewhere
        // keeps it.  The rows written are rows of the live screen, which
        // starts at yBase whether or not the user has scrolled back.
        if (selection_.active() && !selecting_) {
            const auto [s, e] = selection_.ordered();
            const int yBase = terminal_.activeBuffer().yBase();
            // The test is on ring rows. For example, with yBase 100 and rows 2..4 written, ring
            // rows 102..104 are covered; a selection over 103..110 overlaps and ends. During a
            // drag (`selecting_`) the selection is kept.
            if (yBase + first <= e.row && yBase + last >= s.row) selection_.setActive(false);
        }
        // On the viewport, which may show the live screen lower down or not at all.
        const Buffer& buffer = terminal_.activeBuffer();
        // Rows left the scrollback while the view shows its top: what it shows moved.
        if (buffer.totalLinesTrimmed() != trimmedSeen_ && buffer.yDisp() < buffer.yBase())
            surface_->everythingChanged();
        // Updated on every frame with changes, so the everything-changed case fires once for each
        // trimming.
        trimmedSeen_ = buffer.totalLinesTrimmed();
        // Maps live-screen rows to viewport rows. For example, yBase 100 and yDisp 95 give offset
        // 5, so live rows 3..4 are drawn at screen rows 8..9. Rows that land entirely off the
        // viewport are skipped, and a partly visible range is clipped.
        const int offset = buffer.yBase() - buffer.yDisp();
        if (first + offset < terminal_.rows && last + offset >= 0)
            surface_->rowsChanged(std::max(0, first + offset), std::min(terminal_.rows - 1, last + offset));
        terminal_.clearUpdateRange();
    }
    const CursorState now = cursorState();
    // `CursorState` compares field by field, so a change in blink phase, style, width or position
    // marks both rows.
    if (!lastCursor_ || !(*lastCursor_ == now)) markCursorRows();
    updateScrollBar();
    // The preedit overlay follows the cursor as output moves it.
    if (!preeditText_.isEmpty()) updatePreedit();
}

// The window's own handle gives the ratio of the screen it is on. Without one, the application's
// ratio is used.
double TerminalView::scale() const {
    if (QWindow* handle = window()->windowHandle()) return handle->devicePixelRatio();
    return qApp ? qApp->devicePixelRatio() : 1;
}

void TerminalView::styleChanged() {
    // Counts style changes; every colour or font change comes through here.
    styleVersion_++;
    if (surface_) surface_->everythingChanged();
}

// Only the end matters here. While synchronized output is active, `display()` itself returns
// early.
void TerminalView::synchronizedOutputChanged(Terminal&, bool active) {
    if (!active) scheduler_.synchronizedOutputEnded();
}

void TerminalView::updateScrollBar() {
    const Buffer& buffer = terminal_.activeBuffer();
    // The alternate buffer has no scrollback, so its range is 0..0 and the bar is disabled. On the
    // main buffer the maximum is yBase, the top row of the live screen.
    const int maximum = terminal_.isCurrentBufferAlternate() ? 0 : std::max(0, buffer.yBase());
    updatingScrollBar_ = true;
    if (scrollBar_->maximum() != maximum) scrollBar_->setRange(0, maximum);
    // Range and value are set only when they differ, to avoid needless signals; the guard flag
    // covers the ones that are still emitted.
    scrollBar_->setPageStep(terminal_.rows);
    if (scrollBar_->value() != buffer.yDisp()) scrollBar_->setValue(buffer.yDisp());
    scrollBar_->setEnabled(maximum > 0);
    updatingScrollBar_ = false;
}

// The row is clamped to 0..yBase. `userScrolling` is set even when the row does not change, and it
// is true only above the bottom. For example, with yBase 200 and 24 rows, PageDown from 190 clamps
// to 200 and clears `userScrolling`.
void TerminalView::scrollToRow(int row) {
    Buffer& buffer = terminal_.activeBuffer();
    row = std::clamp(row, 0, std::max(0, buffer.yBase()));
    terminal_.userScrolling = row < buffer.yBase();
    if (row == buffer.yDisp()) return;
    buffer.setYDisp(row);
    if (surface_) surface_->everythingChanged();
    // Every row moved on screen, so the cursor's remembered screen row is stale.
    lastCursor_.reset();
    updateScrollBar();
}

// ---- The terminal's requests ----

void TerminalView::send(Terminal&, ByteSpan data) {
    // An answer to the program, not user input.
    process_.send(data);
}

// The trace writes two lowercase hex digits per byte, so bytes 0x1b 0x5b trace as "send 1b5b".
// Empty input returns before anything else, so it neither scrolls nor restarts the blink.
void TerminalView::sendUserInput(ByteSpan bytes) {
    if (bytes.empty()) return;
    if (onTrace) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string line = "send ";
        for (const uint8_t byte : bytes) {
            line += digits[byte >> 4];
            line += digits[byte & 15];
        }
        onTrace(line);
    }
    scheduler_.userInput();
    // Typing returns a scrolled-back view to the live screen.
    if (terminal_.userScrolling) scrollToRow(terminal_.activeBuffer().yBase());
    // The blink is restarted so the cursor shows steadily while typing, unless the timer is
    // already running in its on phase.
    if (!blinkTimer_.isActive() || !blinkOn_) restartBlink();
    // In order, and never more than the write queue takes: a large paste
    // goes in pieces as the program reads, and keys wait behind it.
    input_->write(bytes);
}

// The number of bytes the paste writer still holds back from the process.
size_t TerminalView::pendingInput() const {
    return input_->pending();
}

// The owner's callback, when set, replaces the default of setting the top-level window's title.
void TerminalView::setTerminalTitle(Terminal&, const std::string& title) {
    if (onTitleChanged) {
        onTitleChanged(title);
        return;
    }
    window()->setWindowTitle(QString::fromStdString(title));
}

// The visual bell gets the same text area as the overlays. `onBell` runs when the visual bell is
// off, or when `ring` returns true.
void TerminalView::bell(Terminal&) {
    const QRect area(0, 0, std::max(0, width() - scrollBar_->sizeHint().width()), height());
    const bool rang = options_.visualBell ? visualBell_->ring(area) : true;
    if (rang && onBell) onBell();
}

void TerminalView::progressReport(Terminal&, const ProgressReport& report) {
    progressBar_->report(report);
}

void TerminalView::notify(Terminal&, const std::string& title, const std::string& body) {
    if (onNotify) onNotify(title, body);
}

void TerminalView::notificationSequence(Terminal&, int code, std::string_view payload) {
    if (onNotificationSequence) onNotificationSequence(code, std::string(payload));
}

// `colors_.update` returns true only when the colours it derives from the terminal changed, and
// only then is everything redrawn.
void TerminalView::colorChanged(Terminal&, std::optional<int>) {
    if (colors_.update(terminal_)) styleChanged();
}

void TerminalView::setForegroundColor(Terminal& source, const Color& color) {
    // The base delegate's handling runs first, and then the view re-reads the colours.
    TerminalDelegate::setForegroundColor(source, color);
    if (colors_.update(terminal_)) styleChanged();
}

void TerminalView::setBackgroundColor(Terminal& source, const Color& color) {
    TerminalDelegate::setBackgroundColor(source, color);
    if (colors_.update(terminal_)) styleChanged();
}

void TerminalView::setCursorColor(Terminal& source, std::optional<Color> color) {
    TerminalDelegate::setCursorColor(source, color);
    if (colors_.update(terminal_)) styleChanged();
}

// These are the integer metrics, the same ones `windowSize` and `windowCommand` use.
std::optional<std::pair<int, int>> TerminalView::cellSizeInPixels(Terminal&) {
    return std::pair<int, int>{font_->metrics().cellWidth, font_->metrics().cellHeight};
}

// Only the text-area size in pixels is answered; any other command gets no answer. The reply has
// height before width. For example, 24 rows of 18 px and 80 columns of 9 px give CSI "4;432;720t".
// The products are computed as long.
std::optional<std::vector<uint8_t>> TerminalView::windowCommand(Terminal&,
                                                                const WindowManipulationCommand& command) {
    using Kind = WindowManipulationCommand::Kind;
    if (command.kind != Kind::reportTextAreaPixelDimension) return std::nullopt;
    const long h = long(font_->metrics().cellHeight) * terminal_.rows;
    const long w = long(font_->metrics().cellWidth) * terminal_.cols;
    const std::string answer = terminal_.csi() + "4;" + std::to_string(h) + ";" + std::to_string(w) + "t";
    return std::vector<uint8_t>(answer.begin(), answer.end());
}

// The process learns the new size through `windowSize()`, which includes the pixel sizes.
void TerminalView::sizeChanged(Terminal&) {
    process_.setWindowSize(windowSize());
}

// A new style may start or stop blinking, and its shape changes the cursor row's drawing.
void TerminalView::cursorStyleChanged(Terminal&, CursorStyle) {
    restartBlink();
    markCursorRows();
}

// A buffer switch replaces every row and the cursor position, so the cursor row is forgotten.
void TerminalView::bufferActivated(Terminal&) {
    if (surface_) surface_->everythingChanged();
    lastCursor_.reset();
}

// The program's bytes are read as UTF-8 and put on the clipboard, not on the primary selection.
void TerminalView::clipboardCopy(Terminal&, ByteSpan content) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(content.data()), qsizetype(content.size()));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Refused (no answer) unless the options allow clipboard reads. `setReadbackPermissions` can
// change this later.
std::optional<std::vector<uint8_t>> TerminalView::clipboardRead(Terminal&) {
    if (!options_.allowClipboardRead) return std::nullopt;
    const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    return std::vector<uint8_t>(text.begin(), text.end());
}

void TerminalView::processTerminated(LocalProcess&, std::optional<int> exitStatus) {
    if (onProcessExit) onProcessExit(exitStatus);
}

// ---- Size and font ----

void TerminalView::resizeEvent(QResizeEvent*) {
    // Also called with nullptr from `replaceFont`, so the event argument is never used. If the
    // view moved to a screen with another pixel ratio, the font is rebuilt at the same point size
    // for that ratio.
    layoutChildren();
    const int bar = scrollBar_->sizeHint().width();
    if (scale() != font_->scale()) {
        // Moved to a screen of another pixel ratio: rasterise for it.
        font_ = std::make_unique<ViewFont>(options_.fontFamily, font_->pointSize(), scale(),
                                           options_.fontFallbacks, options_.fontLanguages);
        styleChanged();
    }
    // The grid is what fits the width left of the scroll bar. For example, a width of 700 with a
    // 15 px bar and 8.5 px cells gives int(80.6) = 80 columns. Neither dimension goes below the
    // terminal's minimum.
    const int cols = std::max(Terminal::MINIMUM_COLS, int((width() - bar) / font_->cellWidth()));
    const int rows = std::max(Terminal::MINIMUM_ROWS, int(height() / font_->cellHeight()));
    if (cols != terminal_.cols || rows != terminal_.rows) {
        terminal_.resize(cols, rows);
        process_.setWindowSize(windowSize());
        lastCursor_.reset();
        updateScrollBar();
        // New grid dimensions move every row, so the find matches are counted again.
        find_->contentChanged();
    }
    // Runs on every resize, even when the grid is unchanged, because the surface's pixel size
    // changed.
    if (surface_) surface_->everythingChanged();
}

// The size is clamped to 4..96 points, so Control+minus at 4 points changes nothing, and the same
// size is a no-op.
void TerminalView::setFontSize(double points) {
    points = std::clamp(points, 4.0, 96.0);
    if (points == font_->pointSize()) return;
    replaceFont(points);
}

// A top-level view resizes itself to keep its columns and rows. An embedded one keeps its pixel
// size and recomputes the grid. The process is told either way, because the pixel sizes in
// `winsize` change with the font even when the grid does not.
void TerminalView::replaceFont(double points) {
    font_ = std::make_unique<ViewFont>(options_.fontFamily, points, scale(), options_.fontFallbacks,
                                       options_.fontLanguages);
    styleChanged();
    // Keep the grid and let the window follow when it is our own window.
    if (isWindow())
        resize(sizeForGrid(terminal_.cols, terminal_.rows));
    else
        resizeEvent(nullptr);
    process_.setWindowSize(windowSize());
}

void TerminalView::setFontFamily(const QString& family) {
    setFontFamilies(family, options_.fontFallbacks);
}

// An empty family is ignored, as is a request that matches both the current family and the current
// fallbacks.
void TerminalView::setFontFamilies(const QString& family, const QStringList& fallbacks) {
    if (family.isEmpty() || (family == options_.fontFamily && fallbacks == options_.fontFallbacks)) return;
    options_.fontFamily = family;
    options_.fontFallbacks = fallbacks;
    replaceFont(font_->pointSize());
}

// Only the stored options change. `clipboardRead` reads the flag on each request.
void TerminalView::setReadbackPermissions(bool clipboardRead, bool screenChecksums) {
    options_.allowClipboardRead = clipboardRead;
    options_.allowScreenChecksums = screenChecksums;
}

// ---- Keys, input method, paste ----

bool TerminalView::event(QEvent* event) {
    // Tab and Backtab belong to the program, not to focus changes.
    if (event->type() == QEvent::KeyPress) {
        // QWidget::event would use Tab and Backtab to move focus, so they are sent straight to
        // `keyPressEvent`.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    // Accepting ShortcutOverride makes every key arrive as a key press here rather than trigger an
    // application shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// True when a descendant such as the find bar's field has the keyboard focus.
bool TerminalView::forChild() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus != this && isAncestorOf(focus);
}

// Only Shift, Control and Alt count, so a key with Alt added matches no shortcut. Shift+PageUp and
// Shift+PageDown scroll only on the main buffer; on the alternate screen they fall through to the
// program. Returning false sends the key on to the terminal.
bool TerminalView::handleShortcut(QKeyEvent* event) {
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        switch (key) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: setFontSize(font_->pointSize() + 1); return true;
        case Qt::Key_V: paste(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); return true;
        case Qt::Key_C: copySelection(); return true;
        case Qt::Key_F: find_->show(true); return true;
        default: break;
        }
    }
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_Minus) {
            setFontSize(font_->pointSize() - 1);
            return true;
        }
        if (key == Qt::Key_0) {
            // Control+0 returns to the size the view was created with.
            setFontSize(options_.fontSize);
            return true;
        }
    }
    if (mods == Qt::ShiftModifier) {
        Buffer& buffer = terminal_.activeBuffer();
        if (key == Qt::Key_Insert) {
            paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
            return true;
        }
        if (!terminal_.isCurrentBufferAlternate() && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
            scrollToRow(buffer.yDisp() + (key == Qt::Key_PageUp ? -terminal_.rows : terminal_.rows));
            return true;
        }
    }
    return false;
}

namespace {

// Text as a trace shows it: printable ASCII as itself, other bytes as \xNN.
std::string traceText(std::string_view text) {
    // Backslash and double quote are escaped like other bytes, so the output stays unambiguous.
    // For example, a"b traces as "a\x22b". Each byte of a multi-byte UTF-8 character is escaped
    // separately.
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out += char(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out + "\"";
}

} // namespace

void TerminalView::traceKey(const QKeyEvent& event) {
    // snprintf cuts the header at 95 characters plus the terminator, so a long header is truncated
    // rather than overflowing.
    char head[96];
    std::snprintf(head, sizeof head,
                  "key code=%u key=0x%x mods=0x%x composing=%d text=", event.nativeScanCode(),
                  unsigned(event.key()), unsigned(event.modifiers().toInt()), isComposing() ? 1 : 0);
    onTrace(head + traceText(event.text().toStdString()));
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    if (onTrace) traceKey(*event);
    // While a child has focus, keys never reach the program. Only Control+Shift+F is acted on, and
    // it moves the focus to the find field again.
    if (forChild()) {
        // A key the find bar's field left alone is not the program's.
        const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (event->key() == Qt::Key_F && mods == (Qt::ControlModifier | Qt::ShiftModifier)) find_->show(true);
        return;
    }
    // Pressing Control shows the link under the pointer without waiting for a move.
    if (event->key() == Qt::Key_Control) updateLinkHover(std::nullopt, true);
    if (handleShortcut(event)) return;
    // Any non-modifier key ends the selection, except during an input-method composition.
    if (!keyboard_.isComposing() && selection_.active() && event->key() != Qt::Key_Control &&
        event->key() != Qt::Key_Shift && event->key() != Qt::Key_Alt && event->key() != Qt::Key_Meta)
        selection_.setActive(false);
    const KeyEvent key =
        keyEventFromQt(*event, event->isAutoRepeat() ? KeyEventType::repeat : KeyEventType::press);
    const KeyboardInput::Result result = keyboard_.keyDown(terminal_, key);
    // The keyboard logic decides whether the key sends bytes, pages the view, or does nothing.
    switch (result.action) {
    case KeyboardInput::Result::Action::none: break;
    case KeyboardInput::Result::Action::send: sendUserInput(ByteSpan(result.bytes)); break;
    case KeyboardInput::Result::Action::pageUp:
        scrollToRow(terminal_.activeBuffer().yDisp() - terminal_.rows);
        break;
    case KeyboardInput::Result::Action::pageDown:
        scrollToRow(terminal_.activeBuffer().yDisp() + terminal_.rows);
        break;
    }
}

void TerminalView::keyReleaseEvent(QKeyEvent* event) {
    // Control is checked before the auto-repeat and child tests, so the link highlight always goes
    // away when Control is released.
    if (event->key() == Qt::Key_Control) updateLinkHover(std::nullopt, false);
    if (event->isAutoRepeat() || forChild()) return;
    // Release bytes, if the keyboard logic produces any, go through the same path as presses.
    const auto bytes = keyboard_.keyUp(terminal_, keyEventFromQt(*event, KeyEventType::release));
    if (!bytes.empty()) sendUserInput(ByteSpan(bytes));
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (onTrace)
        onTrace("im preedit=" + traceText(event->preeditString().toStdString()) +
                " commit=" + traceText(commit.toStdString()));
    // Committed text is sent before the preedit is replaced, so it reaches the program ahead of
    // anything typed after it.
    if (!commit.isEmpty()) {
        const auto bytes = keyboard_.commitText(terminal_, commit.toStdString());
        sendUserInput(ByteSpan(bytes));
    }
    preeditText_ = event->preeditString();
    keyboard_.setComposing(!preeditText_.isEmpty());
    updatePreedit();
    // The cursor's visibility depends on the preedit, so its row is drawn again.
    markCursorRows();
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const CursorState cursor = cursorState();
    // The cursor cell in widget coordinates, so the input method's candidate window opens beside
    // the cursor.
    const QRectF cell(cursor.col * font_->cellWidth(), cursor.row * font_->cellHeight(), font_->cellWidth(),
                      font_->cellHeight());
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return cell;
    case Qt::ImFont: return font_->font();
    case Qt::ImCursorPosition: return 0;
    // No surrounding text or selection is reported, and predictive text is turned off.
    case Qt::ImSurroundingText: return QString();
    case Qt::ImCurrentSelection: return QString();
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText);
    default: return QWidget::inputMethodQuery(query);
    }
}

void TerminalView::updatePreedit() {
    if (preeditText_.isEmpty()) {
        preedit_->hide();
        return;
    }
    // The overlay is as many cells wide as the text, counting two for each code point in
    // `preeditCellWidth`'s table.
    int cells = 0;
    for (const char32_t c : preeditText_.toStdU32String())
        cells += PreeditOverlay::preeditCellWidth(c);
    const Buffer& buffer = terminal_.activeBuffer();
    // The same screen position formula as `cursorState`, with the column capped at the last cell.
    const int row = buffer.yBase() + buffer.y() - buffer.yDisp();
    const int col = std::min(buffer.x(), terminal_.cols - 1);
    preedit_->show(preeditText_, QPoint(int(col * font_->cellWidth()), int(row * font_->cellHeight())),
                   cells);
}

const QWidget* TerminalView::preeditOverlay() const {
    return preedit_;
}

// Empty text is ignored. Any composition is dropped, and its overlay is hidden before the paste
// goes out.
void TerminalView::paste(const QString& text) {
    if (text.isEmpty()) return;
    if (onTrace) onTrace("paste " + traceText(text.toStdString()));
    // A paste ends any composition.
    preeditText_.clear();
    keyboard_.setComposing(false);
    updatePreedit();
    // The keyboard logic turns the text into the bytes sent, which then share `sendUserInput` with
    // keys.
    const auto bytes = keyboard_.paste(terminal_, text.toStdString());
    sendUserInput(ByteSpan(bytes));
}

void TerminalView::copySelection() {
    const std::string text = selectedText();
    if (text.empty()) return;
    // The text also becomes the primary selection where the platform has one.
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Selection);
}

std::string TerminalView::selectedText() const {
    // Empty unless the selection is active and has a range.
    if (!selection_.active() || !selection_.hasSelectionRange()) return {};
    return selection_.getSelectedText();
}

namespace {

MouseButton buttonOf(Qt::MouseButton button) {
    // Buttons not listed map to none.
    switch (button) {
    case Qt::LeftButton: return MouseButton::left;
    case Qt::MiddleButton: return MouseButton::middle;
    case Qt::RightButton: return MouseButton::right;
    case Qt::BackButton: return MouseButton::back;
    case Qt::ForwardButton: return MouseButton::forward;
    default: return MouseButton::none;
    }
}

MouseButton heldButton(Qt::MouseButtons buttons) {
    // When several buttons are held, left wins over middle, and middle over right.
    if (buttons & Qt::LeftButton) return MouseButton::left;
    if (buttons & Qt::MiddleButton) return MouseButton::middle;
    if (buttons & Qt::RightButton) return MouseButton::right;
    return MouseButton::none;
}

} // namespace

MouseEvent TerminalView::mouseEvent(MouseAction action, MouseButton button, QPointF position,
                                    Qt::KeyboardModifiers modifiers) const {
    MouseEvent event;
    event.action = action;
    event.button = button;
    MouseModifiers mods = MouseModifiers::none;
    if (modifiers & Qt::ShiftModifier) mods = mods | MouseModifiers::shift;
    if (modifiers & Qt::AltModifier) mods = mods | MouseModifiers::alt;
    if (modifiers & Qt::ControlModifier) mods = mods | MouseModifiers::control;
    if (modifiers & Qt::MetaModifier) mods = mods | MouseModifiers::super;
    event.modifiers = mods;
    // Cells use the floor, so points above or left of the view give negative cells; for example, y
    // = −5 gives row −1. Pixel coordinates are the logical position times the font scale.
    event.col = int(std::floor(position.x() / font_->cellWidth()));
    event.row = int(std::floor(position.y() / font_->cellHeight()));
    event.pixelX = int(position.x() * font_->scale());
    event.pixelY = int(position.y() * font_->scale());
    return event;
}

// True when the event was used up: sent to the program, used to scroll, or swallowed. `local`
// leaves the view to handle it as a selection.
bool TerminalView::applyMouseOutcome(const MouseOutcome& outcome) {
    switch (outcome.kind) {
    case MouseOutcome::Kind::local: return false;
    case MouseOutcome::Kind::report:
    case MouseOutcome::Kind::keys:
        sendUserInput(ByteSpan(reinterpret_cast<const uint8_t*>(outcome.bytes.data()), outcome.bytes.size()));
        return true;
    case MouseOutcome::Kind::scroll:
        scrollToRow(terminal_.activeBuffer().yDisp() + outcome.scrollRows);
        return true;
    case MouseOutcome::Kind::consumed: return true;
    }
    return false;
}

Position TerminalView::ringPosition(const MouseEvent& event) const {
    // Columns may reach `cols`, one past the last cell, so a selection can end after it. Rows are
    // clamped to the screen, and yDisp turns them into ring rows.
    const int col = std::clamp(event.col, 0, terminal_.cols);
    const int row = std::clamp(event.row, 0, terminal_.rows - 1);
    return Position{col, terminal_.activeBuffer().yDisp() + row};
}

static MouseContext mouseContextOf(const Terminal& terminal) {
    MouseContext context;
    context.alternateScreen = terminal.isCurrentBufferAlternate();
    context.applicationCursor = terminal.applicationCursor;
    context.eightBitControls = terminal.cc.send8bit;
    context.cols = terminal.cols;
    context.rows = terminal.rows;
    return context;
}

// The distance is Manhattan and at least 4 px. For example, a third press within the interval and
// distance gives 3, which selects a row, and a fourth gives 4, which still selects a row.
int TerminalView::clickCount(const QMouseEvent* event) {
    // Presses close in time and place count up: 2 selects a word, 3 a row.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const bool near = (event->position() - lastClickPoint_).manhattanLength() <= std::max(distance, 4);
    if (clicks_ > 0 && lastClick_.isValid() && lastClick_.elapsed() <= interval && near)
        clicks_++;
    else
        clicks_ = 1;
    lastClick_.start();
    lastClickPoint_ = event->position();
    return clicks_;
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    MouseEvent e =
        mouseEvent(MouseAction::press, buttonOf(event->button()), event->position(), event->modifiers());
    // Only left presses are counted; any other button counts as one click.
    e.clickCount = event->button() == Qt::LeftButton ? clickCount(event) : 1;
    linkPress_.reset();
    // A Control+left press on a link is only recorded here. It reaches neither the program nor the
    // selection, and the release decides whether the link opens.
    if (e.button == MouseButton::left && (event->modifiers() & Qt::ControlModifier)) {
        // Control+click on a link belongs to the link, whatever the program tracks.
        if (auto link = linkHover_->linkAt(ringPosition(e))) {
            linkPress_ = std::move(link);
            return;
        }
    }
    if (applyMouseOutcome(terminal_.mouseReporting().handle(e, mouseContextOf(terminal_)))) return;
    if (e.button != MouseButton::left) return;
    const Position at = ringPosition(e);
    // Two clicks select a word, three or more a whole row. Shift extends an existing selection,
    // and otherwise a new one starts, made rectangular when Alt is held.
    if (e.clickCount == 2) {
        selection_.setRectangular(false);
        selection_.selectWordOrExpression(at);
    } else if (e.clickCount >= 3) {
        selection_.setRectangular(false);
        selection_.selectRow(at.row);
    } else if ((event->modifiers() & Qt::ShiftModifier) && selection_.active() &&
               selection_.hasSelectionRange()) {
        selection_.shiftExtend(at);
    } else {
        selection_.setRectangular((event->modifiers() & Qt::AltModifier) != 0);
        selection_.setSoftStart(at);
    }
    selecting_ = true;
    lastDragPoint_ = event->position();
}

// Qt delivers a double-click in place of the second press, so passing it on keeps the click count
// right.
void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Counted like any press (a third press makes a row selection).
    mousePressEvent(event);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    // The link hover is frozen during a selection drag.
    if (!selecting_) updateLinkHover(event->position(), (event->modifiers() & Qt::ControlModifier) != 0);
    MouseEvent e =
        mouseEvent(MouseAction::motion, heldButton(event->buttons()), event->position(), event->modifiers());
    // While a link press is pending, motion goes neither to the program nor to the selection.
    if (linkPress_) return;
    if (applyMouseOutcome(terminal_.mouseReporting().handle(e, mouseContextOf(terminal_)))) return;
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    lastDragPoint_ = event->position();
    selection_.dragExtend(ringPosition(e));
    // Past the top or bottom edge the view scrolls while the button is held.
    const bool outside = event->position().y() < 0 || event->position().y() >= height();
    if (outside && !autoScrollTimer_.isActive()) autoScrollTimer_.start();
    if (!outside) autoScrollTimer_.stop();
}

void TerminalView::updateLinkHover(std::optional<QPointF> position, bool control) {
    // Without a position, the pointer's current place is used, mapped from global coordinates.
    const QPointF point = position ? *position : QPointF(mapFromGlobal(QCursor::pos()));
    const int textWidth = width() - scrollBar_->sizeHint().width();
    std::optional<Position> at;
    // Outside the text area `at` stays empty, which clears the hover. The column is capped at the
    // last cell because `ringPosition` allows `cols`.
    if (point.x() >= 0 && point.y() >= 0 && point.x() < textWidth && point.y() < height()) {
        const MouseEvent e = mouseEvent(MouseAction::motion, MouseButton::none, point, {});
        at = ringPosition(e);
        at->col = std::min(at->col, terminal_.cols - 1);
    }
    // The cursor shape and highlights change only when the hover changed.
    if (!linkHover_->update(at, control)) return;
    setCursor(linkHover_->highlighted() ? Qt::PointingHandCursor : Qt::IBeamCursor);
    overlaysChanged();
}

// Leaving the widget clears any link highlight and restores the text cursor.
void TerminalView::leaveEvent(QEvent*) {
    if (linkHover_->clear()) {
        setCursor(Qt::IBeamCursor);
        overlaysChanged();
    }
}

void TerminalView::autoScroll() {
    if (!selecting_) {
        autoScrollTimer_.stop();
        return;
    }
    // Faster the further the pointer is past the edge.
    const double y = lastDragPoint_.y();
    const double h = font_->cellHeight();
    // The distance is in rows past the edge, plus one. For example, y = −40 with 18 px rows gives
    // int(2.2) + 1 = 3, so speed 3 scrolls 3 rows up per tick. From 10 rows past the edge, a tick
    // scrolls max(rows, 20).
    const int distance = y < 0 ? int(-y / h) + 1 : y >= height() ? int((y - height()) / h) + 1 : 0;
    if (distance == 0) return;
    const int speed = distance < 2 ? 1 : distance < 6 ? 3 : distance < 10 ? 10 : std::max(terminal_.rows, 20);
    scrollToRow(terminal_.activeBuffer().yDisp() + (y < 0 ? -speed : speed));
    // The selection is extended to the remembered point, which `ringPosition` clamps to the edge
    // row of the new viewport.
    selection_.dragExtend(
        ringPosition(mouseEvent(MouseAction::motion, MouseButton::left, lastDragPoint_, {})));
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    MouseEvent e =
        mouseEvent(MouseAction::release, buttonOf(event->button()), event->position(), event->modifiers());
    // The program gets the release of every press it saw, link or not.
    const bool forProgram =
        applyMouseOutcome(terminal_.mouseReporting().handle(e, mouseContextOf(terminal_)));
    if (linkPress_ && e.button == MouseButton::left) {
        std::optional<LinkMatch> pressed = std::move(linkPress_);
        linkPress_.reset();
        const auto here = linkHover_->linkAt(ringPosition(e));
        // The link opens only if Control is still held and the release is on the same link, with
        // equal text and row ranges. Otherwise the press is just dropped.
        if ((event->modifiers() & Qt::ControlModifier) && here && here->text == pressed->text &&
            here->rowRanges == pressed->rowRanges && onOpenLink)
            onOpenLink(*here);
        return;
    }
    if (forProgram) return;
    // A middle release that the program did not take pastes the primary selection, where the
    // platform has one.
    if (e.button == MouseButton::middle) {
        if (QGuiApplication::clipboard()->supportsSelection())
            paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    if (e.button != MouseButton::left || !selecting_) return;
    selecting_ = false;
    autoScrollTimer_.stop();
    // As Linux users expect: a selection is the primary selection at once.
    const std::string text = selectedText();
    if (!text.empty() && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Selection);
}

void TerminalView::wheelEvent(QWheelEvent* event) {
    // Each wheel notch is 120 in angle units, so small steps give fractions of a line. A purely
    // horizontal scroll has y = 0 and is ignored.
    const double lines = event->angleDelta().y() / 120.0;
    if (lines == 0) return;
    MouseEvent e = mouseEvent(MouseAction::wheel, MouseButton::none, event->position(), event->modifiers());
    e.wheelDeltaY = lines;
    if (applyMouseOutcome(terminal_.mouseReporting().handle(e, mouseContextOf(terminal_)))) return;
    // A positive delta scrolls up, that is, towards older rows.
    const int count = MouseReporting::wheelCount(std::abs(lines), terminal_.rows);
    scrollToRow(terminal_.activeBuffer().yDisp() + (lines > 0 ? -count : count));
}

// ---- Focus and blinking ----

void TerminalView::focusInEvent(QFocusEvent*) {
    focused_ = true;
    // The terminal is told about the focus change, and a blinking cursor starts in its on phase.
    terminal_.setTerminalFocus(true);
    restartBlink();
    markCursorRows();
}

void TerminalView::focusOutEvent(QFocusEvent*) {
    focused_ = false;
    terminal_.setTerminalFocus(false);
    blinkTimer_.stop();
    // Left in the on phase, so the blink timer cannot leave the cursor hidden while unfocused.
    blinkOn_ = true;
    markCursorRows();
}

// Every restart begins in the on phase. The timer runs only for the blinking styles while the view
// has focus.
void TerminalView::restartBlink() {
    const CursorStyle style = terminal_.options.cursorStyle;
    const bool blinking = style == CursorStyle::blinkBlock || style == CursorStyle::blinkUnderline ||
                          style == CursorStyle::blinkBar;
    blinkOn_ = true;
    if (blinking && focused_)
        blinkTimer_.start();
    else
        blinkTimer_.stop();
}

} // namespace grelmark
