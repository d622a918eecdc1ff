/*
 * Runs the emulator's lifecycle: construction wires both buffers to this terminal and sets the
 * modes through setup, and feed hands bytes to the parser, which calls back into the control
 * functions. Changed rows build up in two dirty ranges, one of viewport rows and one of ring rows,
 * which the host reads with getUpdateRange and empties with clearUpdateRange. Effects for the host
 * go to the delegate when one is set; its default colour methods write straight back into the
 * terminal's fields. Synchronized output ends by an explicit call, a resize, a reset or an
 * executor timeout.
 */
#include "Grelmark/Core/Terminal/Terminal.h"

#include "Grelmark/Core/Unicode/UnicodeUtil.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>
#include <chrono>

namespace grelmark {

// ---- Delegate defaults that reach back into the terminal ----

void TerminalDelegate::setForegroundColor(Terminal& source, const Color& color) {
    // Assigns the field directly, so unlike Terminal::setForegroundColor it never rebuilds the
    // palette.
    source.foregroundColor = color;
}
void TerminalDelegate::setBackgroundColor(Terminal& source, const Color& color) {
    source.backgroundColor = color;
}
void TerminalDelegate::setCursorColor(Terminal& source, std::optional<Color> color) {
    source.cursorColor = color;
}
std::pair<Color, Color> TerminalDelegate::getColors(Terminal& source) {
    return {source.foregroundColor, source.backgroundColor};
}

// ---- Construction ----

Terminal::Terminal(TerminalDelegate* delegate, TerminalOptions opts, Executor* exec)
    : options(std::move(opts)), delegate_(delegate), executor(exec) {
    // Clamped to the minimums; options asking for 0 by 0 give a 2-column, 1-row screen.
    cols = std::max(options.cols, MINIMUM_COLS);
    rows = std::max(options.rows, MINIMUM_ROWS);
    tabStopWidth = options.tabStopWidth;
    lineFeedMode = options.convertEol;
    // The parser reports everything it recognises to this object's ParserListener overrides.
    parser.reset(new EscapeSequenceParser(static_cast<ParserListener&>(*this)));
    // Only the normal buffer keeps scrollback; the alternate one gets none.
    normalBuffer = std::make_unique<Buffer>(cols, rows, tabStopWidth, std::optional<int>(options.scrollback));
    // The normal screen gets its rows now; the alternate one gets them in activateAltBuffer when
    // it has none.
    normalBuffer->fillViewportRows(std::nullopt);
    altBuffer = std::make_unique<Buffer>(cols, rows, tabStopWidth, std::nullopt);
    // Both buffers are wired before use, so each one's scroll hook and write modes point at this
    // terminal.
    wireBuffer(*normalBuffer);
    wireBuffer(*altBuffer);
    buffer = normalBuffer.get();
    // Both tables get callbacks that mark every code still carried by a cell on either screen.
    graphemes.setMarkInUse([this](GraphemeTable::Marks& marks) { markGraphemesInUse(marks); });
    hyperlinkAtoms.setMarkInUse([this](HyperlinkAtoms::Marks& marks) { markHyperlinksInUse(marks); });
    // Builds the defaults from the initial default colours; setup(false) below only resizes the
    // buffers.
    palette_.rebuild(options.ansi256PaletteStrategy, backgroundColor, foregroundColor);
    setup(false);
}

Terminal::~Terminal() {
    // Cancels the pending timeout, whose task captures this terminal.
    synchronizedOutputTimeoutItem.cancel();
}

void Terminal::wireBuffer(Buffer& buf) {
    // The buffer's scroll hook calls Terminal::scroll; followModes makes the buffer read this
    // terminal's WriteModes.
    buf.scroll = [this](bool isWrapped) { scroll(isWrapped); };
    buf.followModes(*this);
}

// Shared by construction (false) and a full reset (true); the mode values are the same in both
// cases, and only the handling of the buffers differs.
void Terminal::setup(bool isReset) {
    cols = std::max(options.cols, MINIMUM_COLS);
    rows = std::max(options.rows, MINIMUM_ROWS);
    if (isReset) {
        // Replaces the normal buffer, dropping its contents and scrollback, and makes it the
        // active one.
        resetNormalBuffer();
        // The alternate screen starts empty again, at the new size.
        altBuffer->resize(cols, rows);
        altBuffer->clear();
        altBuffer->softReset();
    } else {
        normalBuffer->resize(cols, rows);
        altBuffer->resize(cols, rows);
    }
    cursorHidden = false;
    applicationKeypad = applicationCursor = originMode = bracketedPasteMode = false;
    insertMode = false;
    marginMode = false;
    wraparound = true;
    keyboardModeNormal = {};
    keyboardModeAlt = {};
    gCharsets = {};
    charset = nullptr;
    gcharset = 0;
    gLevel = 0;
    curAttr = Attribute{};
    // Goes through setMouseMode so the delegate hears that tracking is off.
    setMouseMode(MouseMode::off);
    mouseReporting_.reset();
    // Margins are reset on the active buffer only; in both cases the normal buffer is active by
    // now.
    buffer->setScrollTop(0);
    buffer->setScrollBottom(rows - 1);
    buffer->setMarginLeft(0);
    buffer->setMarginRight(cols - 1);
    cc.send8bit = false;
    conformance = TerminalConformance::vt500;
    allow80To132 = true;
    xtermTitleSetUtf = xtermTitleSetHex = xtermTitleQueryUtf = xtermTitleQueryHex = false;
    cursorBlink = false;
    hostCurrentDirectory.reset();
    hyperLinkTracking.reset();
    lineFeedMode = options.convertEol;
}

void Terminal::setMouseMode(MouseMode mode) {
    mouseReporting_.setMode(mode);
    if (delegate_) delegate_->mouseModeChanged(*this);
}

// False when MouseReporting does not take the number; the delegate is told only when mode()
// differs afterwards.
bool Terminal::setMouseReportingMode(int64_t mode, bool on) {
    const MouseMode before = mouseReporting_.mode();
    if (!mouseReporting_.setDecMode(mode, on)) return false;
    if (mouseReporting_.mode() != before && delegate_) delegate_->mouseModeChanged(*this);
    return true;
}

// ---- Feeding ----

void Terminal::feed(ByteSpan data) {
    parser->parse(data);
}

void Terminal::registerOscHandler(int64_t code, std::function<void(ByteSpan)> handler) {
    parser->registerOscHandler(code, std::move(handler));
}

// ---- Size and buffers ----

void Terminal::resize(int newCols, int newRows) {
    // Clamped like the constructor; an unchanged size returns before anything is ended or marked.
    newCols = std::max(newCols, MINIMUM_COLS);
    newRows = std::max(newRows, MINIMUM_ROWS);
    if (newCols == cols && newRows == rows) return;
    endSynchronizedOutput();
    // The saved cursor row keeps its distance to the cursor: saved 10 and cursor 20, with the
    // cursor moved to 15 by the resize, give saved 5, clamped to the new rows.
    int savedDistance = normalBuffer->savedY - normalBuffer->y();
    normalBuffer->resize(newCols, newRows);
    altBuffer->resize(newCols, newRows);
    normalBuffer->savedY = std::clamp(normalBuffer->y() + savedDistance, 0, newRows - 1);
    int oldCols = cols;
    cols = newCols;
    rows = newRows;
    options.cols = newCols;
    options.rows = newRows;
    // Tab stops of both buffers are rebuilt from the old width.
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()})
        b->setupTabStops(oldCols, tabStopWidth);
    updateFullScreen();
}

void Terminal::changeHistorySize(std::optional<int> scrollback) {
    normalBuffer->changeHistorySize(scrollback);
    // No scrollback is stored in the options as 0.
    options.scrollback = scrollback.value_or(0);
    updateFullScreen();
}

BufferLine* Terminal::getLine(int row) {
    if (row < 0 || row >= rows) return nullptr;
    // Viewport rows: yDisp offsets them into the ring, so row 0 is the top visible line even while
    // scrolled back.
    return &buffer->lines()[buffer->yDisp() + row];
}

// Ring rows directly, scrollback included, with no viewport offset.
BufferLine* Terminal::getScrollInvariantLine(int row) {
    if (row < 0 || row >= buffer->lines().count()) return nullptr;
    return &buffer->lines()[row];
}

const CharData* Terminal::getCharData(int col, int row) {
    if (col < 0 || col >= cols) return nullptr;
    BufferLine* line = getLine(row);
    if (!line) return nullptr;
    return &(*line)[col];
}

std::string Terminal::getCharacter(const CharData& cell) const {
    std::string out;
    // Codes from firstGraphemeCode up are interned clusters and expand to all their scalars; a
    // smaller code that is not a valid scalar comes out as a space.
    if (cell.code >= CharData::firstGraphemeCode) {
        for (char32_t c : clusterFor(cell.code))
            appendUtf8(out, c);
    } else {
        appendUtf8(out, isValidScalar(cell.code) ? char32_t(cell.code) : U' ');
    }
    return out;
}

std::string Terminal::getCharacter(int col, int row) {
    const CharData* cell = getCharData(col, row);
    return cell ? getCharacter(*cell) : std::string();
}

std::string Terminal::translateBufferLineToString(Buffer& buf, int line, int start, int end) {
    if (line < 0 || line >= buf.lines().count()) return {};
    const BufferLine& row = buf.lines()[line];
    // A negative end means the whole line, and any end is capped at the line length; a negative
    // start counts from 0.
    end = std::min(end < 0 ? row.count() : end, row.count());
    std::string out;
    for (int col = std::max(start, 0); col < end; ++col) {
        const CharData& cell = row[col];
        if (cell.width == 0) continue; // the right half of a wide character
        // Code 0 is an empty cell, written as a space so later columns keep their places.
        if (cell.code == 0)
            out += ' ';
        else
            out += getCharacter(cell);
    }
    return out;
}

std::string Terminal::screenRowText(int row) {
    if (row < 0 || row >= rows) return {};
    std::string text = translateBufferLineToString(*buffer, buffer->yDisp() + row, 0, cols);
    // On an all-space row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row becomes
    // empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Terminal::getText(Position start, Position end) {
    // Rows are absolute ring rows; the two positions are swapped when end comes before start.
    if (end < start) std::swap(start, end);
    std::string out;
    for (int row = start.row; row <= end.row; ++row) {
        int from = row == start.row ? start.col : 0;
        // end.col is exclusive on the last row; every other row runs to the screen width.
        int to = row == end.row ? end.col : cols;
        std::string text = translateBufferLineToString(*buffer, row, from, to);
        // When the next row is wrapped, this row continues into it, so trailing spaces stay and no
        // newline is added; a wrapped line comes back as one line.
        bool wrapsIntoNext =
            row < end.row && row + 1 < buffer->lines().count() && buffer->lines()[row + 1].isWrapped;
        if (!wrapsIntoNext) text.erase(text.find_last_not_of(' ') + 1);
        out += text;
        if (row < end.row && !wrapsIntoNext) out += '\n';
    }
    return out;
}

void Terminal::activateNormalBuffer(bool clearAlt) {
    // Switching to the screen already in force does nothing; otherwise the cursor position is
    // carried across.
    if (buffer == normalBuffer.get()) return;
    normalBuffer->setX(altBuffer->x());
    normalBuffer->setY(altBuffer->y());
    buffer = normalBuffer.get();
    // With clearAlt, the alternate screen and its image placements are wiped on leaving it.
    if (clearAlt) {
        altBuffer->clear();
        clearKittyImages(true);
    }
    updateFullScreen();
}

void Terminal::activateAltBuffer(std::optional<Attribute> fillAttr) {
    if (buffer == altBuffer.get()) return;
    altBuffer->setX(normalBuffer->x());
    altBuffer->setY(normalBuffer->y());
    // The alternate screen gets rows only when it has none, filled with fillAttr.
    if (altBuffer->lines().count() == 0) altBuffer->fillViewportRows(fillAttr);
    clearKittyImages(true);
    buffer = altBuffer.get();
    updateFullScreen();
}

void Terminal::resetNormalBuffer() {
    // The old normal buffer is destroyed, so the new one is wired again; the normal screen becomes
    // active even if the alternate one was.
    normalBuffer = std::make_unique<Buffer>(cols, rows, tabStopWidth, std::optional<int>(options.scrollback));
    normalBuffer->fillViewportRows(std::nullopt);
    wireBuffer(*normalBuffer);
    buffer = normalBuffer.get();
}

// ---- Dirty rows ----

std::optional<std::pair<int, int>> Terminal::getUpdateRange() const {
    // An end of -1 marks an empty range; a start of INT32_MAX lets the first updateRange set both
    // ends.
    if (refreshEnd < 0) return std::nullopt;
    return std::pair{refreshStart, refreshEnd};
}

std::optional<std::pair<int, int>> Terminal::getScrollInvariantUpdateRange() const {
    if (scrollInvariantRefreshEnd < 0) return std::nullopt;
    return std::pair{scrollInvariantRefreshStart, scrollInvariantRefreshEnd};
}

void Terminal::clearUpdateRange() {
    refreshStart = scrollInvariantRefreshStart = INT32_MAX;
    refreshEnd = scrollInvariantRefreshEnd = -1;
    // With markedRow at -1, the next updateCursorRow marks its row again in the emptied ranges.
    markedRow = -1;
}

void Terminal::updateFullScreen() {
    refreshStart = 0;
    refreshEnd = rows;
    // The absolute range starts at the current scroll offset yDisp.
    scrollInvariantRefreshStart = buffer->yDisp();
    scrollInvariantRefreshEnd = buffer->yDisp() + rows;
    markedRow = -1;
}

void Terminal::refresh(int startRow, int endRow) {
    // updateRange only widens the ranges, so marking the two ends covers every row between them.
    updateRange(startRow);
    updateRange(endRow);
}

// ---- Output ----

void Terminal::sendResponse(ByteSpan bytes) {
    // Empty replies, and any reply without a delegate, send nothing.
    if (delegate_ && !bytes.empty()) delegate_->send(*this, bytes);
}

void Terminal::sendResponse(std::string_view text) {
    sendResponse(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// ---- Titles, cursor, colours ----

void Terminal::setTitle(std::string text) {
    terminalTitle = std::move(text);
    if (delegate_) delegate_->setTerminalTitle(*this, terminalTitle);
}

void Terminal::setIconTitle(std::string text) {
    iconTitle = std::move(text);
    if (delegate_) delegate_->setTerminalIconTitle(*this, iconTitle);
}

void Terminal::showCursor() {
    // Returns early when nothing changes, so the delegate hears only real changes; the cursor row
    // is marked for redraw.
    if (!cursorHidden) return;
    cursorHidden = false;
    refresh(buffer->y(), buffer->y());
    if (delegate_) delegate_->showCursor(*this);
}

void Terminal::hideCursor() {
    if (cursorHidden) return;
    cursorHidden = true;
    refresh(buffer->y(), buffer->y());
    if (delegate_) delegate_->hideCursor(*this);
}

void Terminal::setCursorStyle(CursorStyle style) {
    // An unchanged style returns without telling the delegate.
    if (options.cursorStyle == style) return;
    options.cursorStyle = style;
    if (delegate_) delegate_->cursorStyleChanged(*this, style);
}

void Terminal::installPalette(const std::vector<Color>& colors) {
    // A list that is not exactly 16 colours is ignored; otherwise the rebuild also drops OSC 4
    // changes, and the delegate is told with no index.
    if (!palette_.install(colors)) return;
    palette_.rebuild(options.ansi256PaletteStrategy, backgroundColor, foregroundColor);
    if (delegate_) delegate_->colorChanged(*this, std::nullopt);
}

void Terminal::setForegroundColor(const Color& color) {
    foregroundColor = color;
    // With the xterm strategy the palette stays as it is; any other strategy rebuilds it, which
    // also returns every indexed entry to its default.
    if (options.ansi256PaletteStrategy != Ansi256PaletteStrategy::xterm)
        palette_.rebuild(options.ansi256PaletteStrategy, backgroundColor, foregroundColor);
}

void Terminal::setBackgroundColor(const Color& color) {
    backgroundColor = color;
    if (options.ansi256PaletteStrategy != Ansi256PaletteStrategy::xterm)
        palette_.rebuild(options.ansi256PaletteStrategy, backgroundColor, foregroundColor);
}

void Terminal::resetAllColors() {
    // Only indexed entries go back to their defaults; special and dynamic colours stay.
    palette_.resetAll();
    if (delegate_) delegate_->colorChanged(*this, std::nullopt);
}

void Terminal::setTerminalFocus(bool focused) {
    if (sendFocus) sendResponse(csi() + (focused ? "I" : "O"));
}

// ---- Synchronized output ----

void Terminal::beginSynchronizedOutput() {
    beginSynchronizedOutputQuietly();
    if (delegate_) delegate_->synchronizedOutputChanged(*this, true);
}

void Terminal::beginSynchronizedOutputQuietly() {
    // Each call restarts the timeout by cancelling the old timer and arming a new one; without an
    // executor no timer runs.
    synchronizedOutputActive = true;
    synchronizedOutputTimeoutItem.cancel();
    if (executor) {
        // Seconds as a double, converted to the executor's clock units; 1.0 gives one second.
        auto delay = std::chrono::duration_cast<Executor::Clock::duration>(
            std::chrono::duration<double>(synchronizedOutputTimeoutSeconds));
        synchronizedOutputTimeoutItem = executor->schedule(delay, [this] {
            // The task checks the flag again and ends only output that is still active.
            if (synchronizedOutputActive) endSynchronizedOutput();
        });
    }
}

void Terminal::endSynchronizedOutput() {
    // Does nothing when output is not active, so resize and reset can call it at any time.
    if (!synchronizedOutputActive) return;
    synchronizedOutputActive = false;
    synchronizedOutputTimeoutItem.cancel();
    // Marks the whole screen so the withheld frames get drawn.
    refresh(0, rows - 1);
    if (delegate_) delegate_->synchronizedOutputChanged(*this, false);
}

// ---- Reset ----

void Terminal::resetToInitialState() {
    // Synchronized output and every image are dropped first; the cursor's visibility survives the
    // reset.
    endSynchronizedOutput();
    clearAllKittyImages();
    bool hidden = cursorHidden;
    // A screen switched to 132 columns goes back to 80.
    const bool leave132 = columnMode132 && allow80To132;
    if (leave132) resize(80, rows);
    // setup reads the size from the options, so the current size, 80 columns after a switch back,
    // is copied there first.
    options.cols = cols;
    options.rows = rows;
    setup(true);
    // setup(true) shows the cursor; the saved visibility is put back.
    cursorHidden = hidden;
    columnMode132 = false;
    reverseVideo = false;
    recordedModes = initialRecordedModes;
    savedDecModes.clear();
    protectionUsed = isoProtection = false;
    updateFullScreen();
    // The delegate hears of the size only when the switch back to 80 columns happened, after the
    // state is reset.
    if (leave132 && delegate_) delegate_->sizeChanged(*this);
}

void Terminal::cmdReset() {
    // Resets the parser state, then the terminal state, then the colours programs set;
    // resetToInitialState alone keeps those colours.
    parser->reset();
    resetToInitialState();
    resetProgramColors();
}

// ---- Grapheme interning ----

int32_t Terminal::codeFor(std::u32string_view cluster) {
    // Table full: a cluster keeps its base.
    const int32_t code = graphemes.intern(cluster);
    // intern gives 0 when the table is full, and the cell then keeps the first scalar: e followed
    // by a combining accent stays e. An empty cluster returns intern's result unchanged.
    return code != 0 || cluster.empty() ? code : int32_t(cluster[0]);
}

std::u32string Terminal::clusterFor(int32_t code) const {
    char32_t scratch;
    // The view may point into scratch, so it is copied into an owned string before scratch goes
    // out of scope.
    return std::u32string(graphemes.cluster(code, scratch));
}

void Terminal::markGraphemesInUse(GraphemeTable::Marks& marks) const {
    // Marks the code of every stored cell, lone scalars included; rows not yet made are skipped.
    forEachStoredCell([&marks](const CharData& cell) { marks.mark(cell.code); });
}

// ---- Logging ----

void Terminal::log(std::string_view message) const {
    // Nothing is logged while silentLog is set, which it is by default, or without a delegate.
    if (silentLog || !delegate_) return;
    delegate_->log(const_cast<Terminal&>(*this), message);
}

} // namespace grelmark
