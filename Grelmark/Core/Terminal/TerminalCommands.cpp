// Cursor motion, line feeds, scrolling and erasing: the control functions
// the print path and everyday programs depend on.

#include "Grelmark/Core/Screen/BlankCells.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>

namespace grelmark {

int Terminal::leftLimit() const {
    return marginMode ? buffer->marginLeft() : 0;
}
int Terminal::rightLimit() const {
    return marginMode ? buffer->marginRight() : cols - 1;
}

// ---- Scrolling up by one ----

void Terminal::scroll(bool isWrapped) {
    Buffer& buf = *buffer;
    auto& lines = buf.lines();
    // New rows are empty cells on the current background.
    const CharData newCell = blank::backgroundBlank(curAttr);

    const int top = buf.yBase() + buf.scrollTop();
    const int bottom = buf.yBase() + buf.scrollBottom();
    const bool fullWidth = !marginMode || (buf.marginLeft() == 0 && buf.marginRight() >= cols - 1);

    if (fullWidth) {
        if (buf.scrollTop() > 0) {
            if (bottom >= lines.count()) {
                log("scroll: bottomRow " + std::to_string(bottom) +
                    " count=" + std::to_string(lines.count()));
                return;
            }
            // The region's top row is lost: it comes round as the new bottom row.
            lines.rotate(top, bottom, -1);
            blankRingRow(bottom, newCell);
            lines[bottom].isWrapped = isWrapped;
        } else if (bottom == lines.count() - 1) {
            if (lines.isFull()) {
                BufferLine& recycled = lines.recycle(newCell.attribute);
                recycled.isWrapped = isWrapped;
                if (buf.hasScrollback()) buf.linesTop++;
                if (userScrolling) buf.setYDisp(std::max(buf.yDisp() - 1, 0));
            } else {
                lines.push(std::make_unique<BufferLine>(cols, newCell, isWrapped));
                buf.setYBase(buf.yBase() + 1);
                if (!userScrolling) buf.setYDisp(buf.yDisp() + 1);
            }
        } else {
            bool wasFull = lines.isFull();
            std::vector<std::unique_ptr<BufferLine>> items;
            items.push_back(std::make_unique<BufferLine>(cols, newCell, isWrapped));
            lines.splice(bottom + 1, 0, std::move(items));
            if (wasFull) {
                if (buf.hasScrollback()) buf.linesTop++;
                if (userScrolling) buf.setYDisp(std::max(buf.yDisp() - 1, 0));
            } else {
                buf.setYBase(buf.yBase() + 1);
                if (!userScrolling) buf.setYDisp(buf.yDisp() + 1);
            }
        }
    } else {
        // Only the band between the margins moves; nothing enters the scrollback.
        shiftBandRows(buf.scrollTop(), buf.scrollBottom(), -1, buf.marginLeft(), buf.marginRight(),
                      blank::backgroundBlank(curAttr));
        for (int row = buf.scrollTop(); row <= buf.scrollBottom(); ++row)
            resetRowState(row);
    }

    if (!userScrolling) buf.setYDisp(buf.yBase());
    bool wholeScreenIntoHistory =
        buf.scrollTop() == 0 && buf.scrollBottom() == rows - 1 && buf.hasScrollback();
    updateRange(buf.scrollTop(), wholeScreenIntoHistory);
    updateRange(buf.scrollBottom(), wholeScreenIntoHistory);
    if (delegate_) delegate_->scrolled(*this, buf.yDisp());
}

// A row whose cells a margin scroll moved: it no longer continues the row
// above, is drawn single width and loses its pictures.
void Terminal::resetRowState(int screenRow) {
    BufferLine& line = screenLine(screenRow);
    line.isWrapped = false;
    line.renderMode = BufferLine::RenderLineMode::single;
    buffer->clearImagesFromLine(buffer->yBase() + screenRow);
}

// ---- Line feed, index, carriage return, backspace, tab ----

void Terminal::cmdLineFeedBasic() {
    Buffer& buf = *buffer;
    int x = buf.x();
    int y = buf.y();
    bool insideMargins = !marginMode || (x >= buf.marginLeft() && x <= buf.marginRight());
    if (y == buf.scrollBottom()) {
        if (insideMargins) scroll(false);
    } else if (y + 1 < rows) {
        buf.setY(y + 1);
        updateRange(y + 1);
    }
    if (buf.x() >= cols) buf.setX(cols - 1);
    if (delegate_) delegate_->linefeed(*this);
    if (lineFeedMode) buf.setX(originMode && marginMode ? buf.marginLeft() : 0);
}

void Terminal::cmdIndex() {
    restrictCursor(true);
    Buffer& buf = *buffer;
    const int y = buf.y();
    if (y == buf.scrollBottom()) {
        // At the region's bottom the region scrolls, unless the cursor is
        // outside the left/right margins.
        if (!cursorOutsideMargins()) scroll(false);
        return;
    }
    // Above the bottom margin, or below it: down one row, never off the screen.
    if (y + 1 < rows) {
        buf.setY(y + 1);
        updateRange(y + 1);
    }
}

// NEL: an index decided at the cursor's column, then a carriage return.
void Terminal::cmdNextLine() {
    cmdIndex();
    cmdCarriageReturn();
}

void Terminal::reverseIndex() {
    restrictCursor(true);
    Buffer& buf = *buffer;
    if (buf.y() != buf.scrollTop()) {
        if (buf.y() > 0) buf.setY(buf.y() - 1);
        updateRange(buf.y());
        return;
    }
    if (marginMode && (buf.x() < buf.marginLeft() || buf.x() > buf.marginRight())) return;
    auto& lines = buf.lines();
    const int top = buf.yBase() + buf.y();
    const int bottom = buf.yBase() + buf.scrollBottom();
    if (bottom >= lines.count()) {
        log("reverseIndex: start index " + std::to_string(top) + " count=" + std::to_string(lines.count()));
        return;
    }
    const CharData fill = blank::backgroundBlank(curAttr);
    if (!marginMode || (buf.marginLeft() == 0 && buf.marginRight() >= cols - 1)) {
        // The region's bottom row is lost: it comes round as the new top row.
        lines.rotate(top, bottom, 1);
        blankRingRow(top, fill);
    } else {
        shiftBandRows(buf.y(), buf.scrollBottom(), 1, buf.marginLeft(), buf.marginRight(), fill);
        for (int row = buf.y(); row <= buf.scrollBottom(); ++row)
            resetRowState(row);
    }
    updateRange(buf.scrollTop());
    updateRange(buf.scrollBottom());
}

void Terminal::cmdCarriageReturn() {
    Buffer& buf = *buffer;
    buf.setX(marginMode && buf.x() >= buf.marginLeft() ? buf.marginLeft() : 0);
}

void Terminal::cmdBackspace() {
    if (reverseWraparound && wraparound) {
        restrictCursor(false);
        stepBackWrapping();
        return;
    }
    restrictCursor(true);
    Buffer& buf = *buffer;
    const int left = leftLimit();
    const int x = buf.x();
    if (x > left || (x < left && x > 0)) buf.setX(x - 1);
}

// One column left; at (or left of) the left margin, to the right margin of
// the row above, and from the region's top row round to its bottom row.
void Terminal::stepBackWrapping() {
    Buffer& buf = *buffer;
    const int x = buf.x();
    if (x > leftLimit()) {
        buf.setX(std::min(x, cols) - 1);
        return;
    }
    const int y = buf.y();
    int above = y - 1;
    if (y == buf.scrollTop())
        above = buf.scrollBottom();
    else if (y == 0)
        above = rows - 1;
    // The row no longer continues the one above: the text was taken back.
    if (!marginMode) screenLine(y).isWrapped = false;
    buf.setY(above);
    buf.setX(rightLimit());
    updateRange(y);
    updateRange(above);
}

void Terminal::cmdTab() {
    Buffer& buf = *buffer;
    if (buf.x() >= cols && !tabFromPendingWrap()) [[unlikely]]
        return;
    buf.setX(buf.nextTabStop(marginMode));
}

// After a pending wrap a tab stays put (the wrap still pends), unless mode
// 41 asks for the wrap first.
bool Terminal::tabFromPendingWrap() {
    if (!recorded(RecordedMode::tabAfterWrap) || !wraparound) return false;
    Buffer& buf = *buffer;
    const int y = buf.y();
    buf.setX(leftLimit());
    if (y == buf.scrollBottom()) {
        scroll(true);
    } else if (y + 1 < rows) {
        buf.setY(y + 1);
        screenLine(y + 1).isWrapped = true;
        updateRange(y + 1);
    }
    return true;
}

// ---- Saved cursor and character sets ----

// The record holds the position (a pending wrap included), the rendition
// with its protection, the character set and the origin and margin modes.
// Autowrap and reverse wraparound are not part of it.
void Terminal::cmdSaveCursor() {
    Buffer& buf = *buffer;
    buf.savedX = buf.x();
    buf.savedY = buf.y();
    buf.savedAttr = curAttr;
    buf.savedCharset = charset;
    buf.savedWraparound = wraparound;
    buf.savedOriginMode = originMode;
    buf.savedMarginMode = marginMode;
    buf.savedReverseWraparound = reverseWraparound;
}

void Terminal::cmdRestoreCursor() {
    Buffer& buf = *buffer;
    // A saved pending wrap (the column past the last) comes back as one.
    buf.setX(buf.savedX == cols ? cols : std::min(std::max(buf.savedX, 0), cols - 1));
    buf.setY(std::min(std::max(buf.savedY, 0), rows - 1));
    curAttr = buf.savedAttr;
    charset = buf.savedCharset;
    originMode = buf.savedOriginMode;
    marginMode = buf.savedMarginMode;
}

void Terminal::setgLevel(uint8_t level) {
    gLevel = level & 3;
    charset = gCharsets[gLevel];
}

void Terminal::selectCharset(uint8_t slotByte, uint8_t final) {
    int slot = 0;
    switch (slotByte) {
    case '(': slot = 0; break;
    case ')':
    case '-': slot = 1; break;
    case '*':
    case '.': slot = 2; break;
    case '+':
    case '/': slot = 3; break;
    default: return;
    }
    gCharsets[slot] = CharSets::forFinal(final);
    if (slot == gLevel) charset = gCharsets[slot];
}

// ---- Cursor motion ----

void Terminal::restrictCursor(bool allowPastRightMargin) {
    Buffer& buf = *buffer;
    buf.setX(std::clamp(buf.x(), 0, allowPastRightMargin ? cols - 1 : cols));
    if (originMode)
        buf.setY(std::clamp(buf.y(), buf.scrollTop(), buf.scrollBottom()));
    else
        buf.setY(std::clamp(buf.y(), 0, rows - 1));
    updateRange(buf.y());
}

void Terminal::setCursor(int col, int row) {
    // restrictCursor(true) folded in: absolute moves are among the most
    // frequent sequences of full-screen programs.
    Buffer& buf = *buffer;
    updateRange(buf.y());
    int top = 0;
    int bottom = rows - 1;
    if (originMode) {
        col += marginMode ? buf.marginLeft() : 0;
        row += buf.scrollTop();
        top = buf.scrollTop();
        bottom = buf.scrollBottom();
    }
    buf.setX(col);
    buf.setX(std::clamp(buf.x(), 0, cols - 1));
    buf.setY(row);
    buf.setY(std::clamp(buf.y(), top, bottom));
    updateRange(buf.y());
}

namespace {
int clampCount(int64_t n) {
    return int(std::clamp<int64_t>(n, 1, 1 << 20));
}
} // namespace

void Terminal::cursorForward(int64_t count) {
    Buffer& buf = *buffer;
    int limit = rightLimit();
    if (buf.x() > limit) limit = cols - 1;
    buf.setX(std::min(buf.x() + clampCount(count), limit));
}

// Each step may wrap; more steps than cells on the screen go round it.
void Terminal::cursorBackwardWrapping(int64_t count) {
    Buffer& buf = *buffer;
    const int64_t cells = int64_t(rows) * (cols + 1);
    int64_t n = std::max<int64_t>(count, 1);
    if (n > cells) n = cells + n % cells;
    if (buf.x() >= cols) buf.setX(cols - 1);
    for (int64_t i = 0; i < n; ++i)
        stepBackWrapping();
}

void Terminal::cursorBackward(int64_t count) {
    if (reverseWraparound && wraparound) [[unlikely]] {
        cursorBackwardWrapping(count);
        return;
    }
    Buffer& buf = *buffer;
    int limit = leftLimit();
    if (buf.x() < limit) limit = 0;
    if (buf.x() >= cols) buf.setX(cols - 1);
    buf.setX(std::max(buf.x() - clampCount(count), limit));
}

void Terminal::cmdCursorUp(const CsiParams& pars) {
    Buffer& buf = *buffer;
    int floor = buf.y() < buf.scrollTop() ? 0 : buf.scrollTop();
    buf.setY(std::max(buf.y() - clampCount(pars[0]), floor));
}

void Terminal::cmdCursorDown(const CsiParams& pars) {
    Buffer& buf = *buffer;
    int ceiling = buf.y() > buf.scrollBottom() ? rows - 1 : buf.scrollBottom();
    buf.setY(std::min(buf.y() + clampCount(pars[0]), ceiling));
    if (buf.x() >= cols) buf.setX(cols - 1);
}

void Terminal::cmdCursorCharAbsolute(const CsiParams& pars) {
    int offset = originMode && marginMode ? buffer->marginLeft() : 0;
    buffer->setX(std::min(clampCount(pars[0]) - 1 + offset, cols - 1));
}

void Terminal::cmdCursorPosition(const CsiParams& pars) {
    int row = clampCount(pars[0]) - 1;
    int col = pars.size() >= 2 ? clampCount(pars[1]) - 1 : 0;
    setCursor(col, row);
}

// VPA and HPA count from the origin in origin mode and stay inside the
// region (and the left/right margins) there, like CUP.
void Terminal::cmdLinePosAbsolute(const CsiParams& pars) {
    Buffer& buf = *buffer;
    if (originMode)
        buf.setY(std::min(clampCount(pars[0]) - 1 + buf.scrollTop(), buf.scrollBottom()));
    else
        buf.setY(std::min(clampCount(pars[0]), rows) - 1);
}

void Terminal::cmdCharPosAbsolute(const CsiParams& pars) {
    Buffer& buf = *buffer;
    if (originMode && marginMode)
        buf.setX(std::min(clampCount(pars[0]) - 1 + buf.marginLeft(), buf.marginRight()));
    else
        buf.setX(std::min(clampCount(pars[0]), cols) - 1);
}

void Terminal::cmdHPositionRelative(const CsiParams& pars) {
    buffer->setX(std::min(buffer->x() + clampCount(pars[0]), cols - 1));
}

void Terminal::cmdVPositionRelative(const CsiParams& pars) {
    Buffer& buf = *buffer;
    buf.setY(std::min(buf.y() + clampCount(pars[0]), rows - 1));
    if (buf.x() >= cols) buf.setX(cols - 1);
}

// Like CUP, but only held to the screen: origin mode offsets the position
// without confining it to the region.
void Terminal::cmdHVPosition(const CsiParams& pars) {
    Buffer& buf = *buffer;
    int y = clampCount(pars[0]) - 1 + (originMode ? buf.scrollTop() : 0);
    int x =
        (pars.size() >= 2 ? clampCount(pars[1]) : 1) - 1 + (originMode && marginMode ? buf.marginLeft() : 0);
    buf.setY(std::min(y, rows - 1));
    buf.setX(std::min(x, cols - 1));
}

void Terminal::cmdForwardTab(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int n = blank::count(pars[0], cols - 1);
    for (int i = 0; i < n; ++i)
        buf.setX(buf.nextTabStop(marginMode));
}

void Terminal::cmdBackwardTab(const CsiParams& pars) {
    Buffer& buf = *buffer;
    if (buf.x() > cols) return;
    const int n = blank::count(pars[0], cols);
    for (int i = 0; i < n; ++i)
        buf.setX(buf.previousTabStop());
}

void Terminal::cmdTabClear(const CsiParams& pars) {
    Buffer& buf = *buffer;
    if (pars[0] == 0)
        buf.tabClear(buf.x());
    else if (pars[0] == 3)
        std::fill(buf.tabStops.begin(), buf.tabStops.end(), false);
}

void Terminal::cmdSetMargins(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int left = blank::bounded(pars[0] - 1, 0, cols - 1);
    const int right = pars.size() >= 2 ? blank::bounded(pars[1] - 1, 0, cols - 1) : cols - 1;
    buf.setMarginLeft(std::min(left, right));
    buf.setMarginRight(right);
}

// ---- Erasing ----

void Terminal::resetBufferLines(int first, int last, bool clearImages) {
    Buffer& buf = *buffer;
    auto& lines = buf.lines();
    const cellfill::Quad fill = cellfill::quad(blank::backgroundBlank(curAttr));
    // The rows' cells are collected and filled a batch at a time.
    constexpr int batch = 32;
    cellfill::Span spans[batch];
    int pending = 0;
    const int step = first <= last ? 1 : -1;
    for (int y = first;; y += step) {
        const int row = buf.yBase() + y;
        if (clearImages) buf.clearImagesFromLine(row);
        BufferLine& line = lines[row];
        const int n = std::min(cols, line.count());
        if (n > 0) {
            spans[pending++] = {line.data(), n};
            line.touch();
        }
        line.isWrapped = false;
        line.renderMode = BufferLine::RenderLineMode::single;
        if (pending == batch) {
            cellfill::fillSpans(spans, pending, fill);
            pending = 0;
        }
        if (y == last) break;
    }
    if (pending > 0) cellfill::fillSpans(spans, pending, fill);
    // The dirty range is a span: its two ends cover the rows between.
    updateRange(first);
    updateRange(last);
}

namespace {

// Erases [from, to) of a row, blanking what an edge leaves of a wide character.
void eraseCells(BufferLine& line, int from, int to, const CharData& fill) {
    to = std::min(to, line.count());
    if (from >= to) return;
    line.replaceCells(from, to, fill);
    blank::repairSplitWide(line, from, to, fill);
}

} // namespace

// Erases [from, to) of screen row `y`; with `keepProtected`, protected cells
// (both halves of a wide character carry the flag) stay as they are.
void Terminal::eraseInRow(int y, int from, int to, const CharData& fill, bool keepProtected) {
    BufferLine& line = screenLine(y);
    if (!keepProtected) {
        eraseCells(line, from, to, fill);
        return;
    }
    to = std::min(to, line.count());
    for (int col = std::max(from, 0); col < to; ++col)
        if (!line[col].attribute.isProtected) line.set(col, fill);
    if (from < to) blank::repairSplitWide(line, from, to, fill);
}

void Terminal::cmdEraseInDisplay(const CsiParams& pars) {
    if (protectionUsed) [[unlikely]] {
        eraseInDisplay(pars[0], keepsProtectedCells(false));
        return;
    }
    eraseInDisplay(pars[0], false);
}

void Terminal::cmdSelectiveEraseInDisplay(const CsiParams& pars) {
    eraseInDisplay(pars[0], keepsProtectedCells(true));
}

void Terminal::cmdEraseInLine(const CsiParams& pars) {
    if (protectionUsed) [[unlikely]] {
        eraseInLine(pars[0], keepsProtectedCells(false));
        return;
    }
    Buffer& buf = *buffer;
    const int x = buf.x();
    BufferLine& line = screenLine(buf.y());
    const CharData fill = blank::backgroundBlank(curAttr);
    switch (pars[0]) {
    case 0: eraseCells(line, x, cols, fill); break;
    case 1: eraseCells(line, 0, x + 1, fill); break;
    case 2: eraseCells(line, 0, cols, fill); break;
    default: break;
    }
    updateRange(buf.y());
}

void Terminal::cmdSelectiveEraseInLine(const CsiParams& pars) {
    eraseInLine(pars[0], keepsProtectedCells(true));
}

[[gnu::always_inline]] inline void Terminal::eraseInDisplay(int64_t mode, bool keepProtected) {
    Buffer& buf = *buffer;
    const int x = buf.x();
    const int y = buf.y();
    const CharData fill = blank::backgroundBlank(curAttr);
    if (keepProtected && mode >= 0 && mode <= 2) {
        // Cell by cell; whole rows keep their wrap state.
        const int first = mode == 0 ? y : 0;
        const int last = mode == 1 ? y : rows - 1;
        for (int row = first; row <= last; ++row) {
            const int from = mode == 0 && row == y ? x : 0;
            const int to = mode == 1 && row == y ? x + 1 : cols;
            eraseInRow(row, from, to, fill, true);
        }
        updateRange(first);
        updateRange(last);
        return;
    }
    switch (mode) {
    case 0: {
        updateRange(y);
        BufferLine& line = screenLine(y);
        eraseCells(line, x, cols, fill);
        if (x == 0) line.isWrapped = false;
        if (y + 1 < rows) resetBufferLines(y + 1, rows - 1, false);
        updateRange(rows - 1);
        break;
    }
    case 1: {
        updateRange(y);
        BufferLine& line = screenLine(y);
        eraseCells(line, 0, x + 1, fill);
        line.isWrapped = false;
        if (x + 1 >= cols && y + 1 < rows) screenLine(y + 1).isWrapped = false;
        if (y > 0) resetBufferLines(y - 1, 0, false);
        updateRange(0);
        break;
    }
    case 2:
        updateRange(rows - 1);
        resetBufferLines(rows - 1, 0, true);
        updateRange(0);
        clearAllKittyImages();
        break;
    case 3: {
        int scrollbackRows = buf.lines().count() - rows;
        if (scrollbackRows > 0) {
            buf.lines().trimStart(scrollbackRows);
            buf.linesTop = 0;
            buf.setYBase(std::max(buf.yBase() - scrollbackRows, 0));
            buf.setYDisp(std::max(buf.yDisp() - scrollbackRows, 0));
        }
        break;
    }
    default: break;
    }
}

void Terminal::eraseInLine(int64_t mode, bool keepProtected) {
    Buffer& buf = *buffer;
    const int x = buf.x();
    const int y = buf.y();
    const CharData fill = blank::backgroundBlank(curAttr);
    switch (mode) {
    case 0: eraseInRow(y, x, cols, fill, keepProtected); break;
    case 1: eraseInRow(y, 0, x + 1, fill, keepProtected); break;
    case 2: eraseInRow(y, 0, cols, fill, keepProtected); break;
    default: break;
    }
    updateRange(y);
}

// ---- Protection ----

// DECSCA: 1 protects what is written from now on against selective erasing;
// 0 and 2 end it.
void Terminal::cmdSelectCharacterProtection(const CsiParams& pars) {
    const int64_t p = pars[0];
    if (p == 1) {
        curAttr.isProtected = true;
        protectionUsed = true;
        isoProtection = false;
    } else if (p == 0 || p == 2) {
        curAttr.isProtected = false;
        isoProtection = false;
    }
}

// SPA / EPA: the start and end of a guarded area, which ED, EL and ECH keep.
void Terminal::startProtectedArea() {
    curAttr.isProtected = true;
    protectionUsed = true;
    isoProtection = true;
}

void Terminal::endProtectedArea() {
    curAttr.isProtected = false;
}

void Terminal::cmdSetScrollRegion(const CsiParams& pars) {
    int top = int(std::clamp<int64_t>(pars[0] - 1, 0, rows));
    int64_t p1 = pars.size() >= 2 ? pars[1] : 0;
    int bottom = p1 > 0 && p1 <= rows ? int(p1) : rows;
    if (top < bottom - 1) {
        buffer->setScrollTop(top);
        buffer->setScrollBottom(bottom - 1);
    }
    setCursor(0, 0);
}

} // namespace grelmark
