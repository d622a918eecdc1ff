#pragma once
// A terminal in a Qt widget, running a program on a pseudo-terminal: the
// program's output drives the terminal and is shown through a drawing
// surface (OpenGL, or QPainter when OpenGL cannot start); keys, input-method
// text and pastes go through the keyboard encoder to the program.  The view
// is the terminal's delegate: titles, the bell, colours, focus reports and
// window-size answers come back through it.

#include "Grelmark/Core/Input/KeyboardInput.h"
#include "Grelmark/Core/Selection/LinkDetector.h"
#include "Grelmark/Core/Selection/SelectionService.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Host/LocalProcess.h"
#include "Grelmark/View/DisplayScheduler.h"
#include "Grelmark/View/TerminalSurface.h"
#include "Grelmark/View/ViewColors.h"
#include "Grelmark/View/ViewFont.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace grelmark {

class LinkHover;
class PasteWriter;
class PreeditOverlay;
class ProgressBar;
class TerminalFind;
class VisualBell;

enum class RendererChoice : uint8_t { automatic, opengl, cpu };

struct TerminalViewOptions {
    int cols = 80;
    int rows = 24;
    QString fontFamily = QStringLiteral("DejaVu Sans Mono");
    // Families tried after fontFamily, in order, for characters it lacks.
    QStringList fontFallbacks;
    // Preferred languages, most preferred first: they choose the CJK face.
    QStringList fontLanguages;
    double fontSize = 12;
    int scrollback = 10000;
    RendererChoice renderer = RendererChoice::automatic;
    CursorStyle cursorStyle = CursorStyle::steadyBlock;
    // Programs may read the clipboard (OSC 52 with "?"): off unless the user allows it.
    bool allowClipboardRead = false;
    // Programs may read the screen back as checksums (DECRQCRA): off unless allowed.
    bool allowScreenChecksums = false;
    // Programs may send pictures as paths to local files (read safely, but
    // still the user's files): off unless allowed.  Fixed for the view's life.
    bool allowImageFileTransmission = false;
    // The bell flashes the terminal.
    bool visualBell = true;
};

// Where and how the cursor is drawn in this frame.
struct CursorState {
    int col = 0;
    int row = 0; // screen row in the viewport
    int width = 1;
    bool visible = false;
    bool focused = false;
    CursorStyle style = CursorStyle::steadyBlock;
    friend bool operator==(const CursorState&, const CursorState&) = default;
};

class TerminalView final : public QWidget, public TerminalDelegate, public LocalProcessDelegate {
public:
    TerminalView(Executor& executor, TerminalViewOptions options, QWidget* parent = nullptr);
    ~TerminalView() override;

    // Starts `executable` (a path) on the pseudo-terminal; see LocalProcess.
    bool startProcess(const std::string& executable, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, const std::string& execName,
                      const std::optional<std::string>& currentDirectory);

    // The child's exit: its waitpid status word.
    std::function<void(std::optional<int>)> onProcessExit;
    // Receives one line per notable event ("renderer: ...").
    std::function<void(const std::string&)> onLog;
    // For diagnosing keyboards and input methods: one line per key press
    // ("key ..."), input-method event ("im ..."), paste and input sent to
    // the program ("send " and the bytes in hex).  Unset: nothing is made.
    std::function<void(std::string_view)> onTrace;
    // The user opened a link (Control+click); the host decides what opening means.
    std::function<void(const LinkMatch&)> onOpenLink;
    // The program rang the bell.
    std::function<void()> onBell;
    // The program set the window title.  Unset: the view's window takes it.
    std::function<void(const std::string&)> onTitleChanged;
    // The program asked for a desktop notification: OSC 777 (title, body)...
    std::function<void(const std::string&, const std::string&)> onNotify;
    // ...or OSC 9 text and OSC 99 pieces, passed on as sent (code, payload).
    std::function<void(int, const std::string&)> onNotificationSequence;

    Terminal& terminal() { return terminal_; }
    SelectionService& selection() { return selection_; }
    render::Rgba selectionColor() const { return render::Rgba{0x3a, 0x5f, 0x8f, 255}; }
    // The selected text, or empty.
    std::string selectedText() const;
    LocalProcess& process() { return process_; }
    ViewFont& font() const { return *font_; }
    const ViewColors& colors() const { return colors_; }
    // Changes whenever colours or the font change: cached rows older than it are stale.
    uint64_t styleVersion() const { return styleVersion_; }
    CursorState cursorState() const;
    TerminalSurface* surface() const { return surface_; }
    RendererChoice rendererChoice() const { return options_.renderer; }
    const char* rendererName() const { return surface_ ? surface_->name() : "none"; }

    // Input from the user (counts for showing the echo at once).
    void sendUserInput(ByteSpan bytes);
    void paste(const QString& text);
    // User input not yet handed to the program (a large paste being written).
    size_t pendingInput() const;
    // Copies the selection to the clipboard (and it already is the primary selection).
    void copySelection();

    TerminalFind& find() { return *find_; }
    LinkHover& linkHover() { return *linkHover_; }
    const ProgressBar& progressBar() const { return *progressBar_; }
    const VisualBell& visualBell() const { return *visualBell_; }
    // The selection, the find matches and the link under the pointer over ring row `ringRow`.
    void addOverlays(int ringRow, render::RowDrawData& out) const;
    // The highlights drawn over the rows changed: the surface draws again
    // the rows whose highlights differ.
    void overlaysChanged();
    // Places the find bar, the progress bar and the bell's flash over the text area.
    void layoutOverlays();
    void setFontSize(double points);
    // Another font family at the current size (the grid is kept).
    void setFontFamily(const QString& family);
    // The primary family and the ones tried after it.
    void setFontFamilies(const QString& family, const QStringList& fallbacks);
    // The same family and size chosen again, after fonts were installed
    // (a face that was missing may be there now).
    void reloadFont() { replaceFont(font_->pointSize()); }
    // What programs may read back (OSC 52 reads, DECRQCRA), changed live.
    void setReadbackPermissions(bool clipboardRead, bool screenChecksums);
    // The input method is composing (a preedit is shown).
    bool isComposing() const { return !preeditText_.isEmpty(); }
    void scrollToRow(int row);

    // The window size the child sees, pixels included.
    winsize windowSize() const;
    QSize sizeForGrid(int cols, int rows) const;

    // The input method's composition shown over the cursor.
    const QWidget* preeditOverlay() const;
    // A coalesced frame is waiting for its time.
    bool framePending() const { return scheduler_.framePending(); }
    // The surface tells what drawing a frame cost.
    void frameDrawn(std::chrono::nanoseconds cost) { scheduler_.frameCost(cost); }
    // Shows the terminal's current state now (the display scheduler calls it).
    void display();

    // The OpenGL surface could not start: draw with QPainter from now on.
    void fallBackToCpu(const std::string& reason);

    // TerminalDelegate
    void send(Terminal&, ByteSpan data) override;
    void setTerminalTitle(Terminal&, const std::string& title) override;
    void bell(Terminal&) override;
    void colorChanged(Terminal&, std::optional<int> index) override;
    void setForegroundColor(Terminal& source, const Color& color) override;
    void setBackgroundColor(Terminal& source, const Color& color) override;
    void setCursorColor(Terminal& source, std::optional<Color> color) override;
    void synchronizedOutputChanged(Terminal&, bool active) override;
    std::optional<std::pair<int, int>> cellSizeInPixels(Terminal&) override;
    std::optional<std::vector<uint8_t>> windowCommand(Terminal&,
                                                      const WindowManipulationCommand& command) override;
    void sizeChanged(Terminal&) override;
    void cursorStyleChanged(Terminal&, CursorStyle style) override;
    void bufferActivated(Terminal&) override;
    void clipboardCopy(Terminal&, ByteSpan content) override;
    std::optional<std::vector<uint8_t>> clipboardRead(Terminal&) override;
    // The program is the one the user started in this view.
    bool isProcessTrusted(Terminal&) override { return true; }
    bool screenChecksumsAllowed(Terminal&) override { return options_.allowScreenChecksums; }
    void progressReport(Terminal&, const ProgressReport& report) override;
    void notify(Terminal&, const std::string& title, const std::string& body) override;
    void notificationSequence(Terminal&, int code, std::string_view payload) override;

    // LocalProcessDelegate
    void processTerminated(LocalProcess&, std::optional<int> exitStatus) override;
    void dataReceived(std::span<const uint8_t> slice) override;
    winsize getWindowSize() override { return windowSize(); }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void installSurface(TerminalSurface* surface);
    void layoutChildren();
    void styleChanged();
    // A new font at this size in the current family; the grid is kept.
    void replaceFont(double points);
    // The device pixel ratio the fonts are rasterised for.
    double scale() const;
    void updateScrollBar();
    void updatePreedit();
    bool handleShortcut(QKeyEvent* event);
    void traceKey(const QKeyEvent& event);
    // A key event that came up from a child with the focus (the find bar).
    bool forChild() const;
    void restartBlink();
    void markCursorRows();
    // A pointer event for the engine: the cell and device pixel under `position`.
    MouseEvent mouseEvent(MouseAction action, MouseButton button, QPointF position,
                          Qt::KeyboardModifiers modifiers) const;
    // What the engine made of a pointer event; true when it was not local.
    bool applyMouseOutcome(const MouseOutcome& outcome);
    Position ringPosition(const MouseEvent& event) const;
    void autoScroll();
    // Control pressed or released, or the pointer moved: the link under it.
    void updateLinkHover(std::optional<QPointF> position, bool control);
    int clickCount(const QMouseEvent* event);

    TerminalViewOptions options_;
    Executor& executor_;
    std::unique_ptr<ViewFont> font_;
    ViewColors colors_;
    uint64_t styleVersion_ = 1;
    Terminal terminal_;
    LocalProcess process_;
    KeyboardInput keyboard_;
    DisplayScheduler scheduler_;
    TerminalSurface* surface_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    PreeditOverlay* preedit_ = nullptr;
    QString preeditText_;
    bool focused_ = false;
    bool blinkOn_ = true;
    QTimer blinkTimer_;
    std::optional<CursorState> lastCursor_;
    int64_t trimmedSeen_ = 0;
    bool updatingScrollBar_ = false;
    SelectionService selection_;
    bool selecting_ = false;
    QPointF lastDragPoint_;
    QTimer autoScrollTimer_;
    // Presses within the double-click time and distance count up (3: a row).
    int clicks_ = 0;
    QPointF lastClickPoint_;
    QElapsedTimer lastClick_;
    // The link a Control+press landed on: the release over it opens it.
    std::optional<LinkMatch> linkPress_;
    std::unique_ptr<TerminalFind> find_;
    std::unique_ptr<LinkHover> linkHover_;
    std::unique_ptr<PasteWriter> input_;
    ProgressBar* progressBar_ = nullptr;
    VisualBell* visualBell_ = nullptr;
};

} // namespace grelmark
