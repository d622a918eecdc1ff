// Editing control functions: inserting, deleting and erasing characters,
// inserting and deleting lines and columns, scrolling the region, repeating
// a character, line render modes and the alignment pattern.
//
// Full-width line operations rotate rows in the ring and blank the rows that
// come round; only left/right margins narrower than the screen copy cells.

#include "Grelmark/Core/Screen/BlankCells.h"
#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>

namespace grelmark {

// ---- Row helpers ----

BufferLine& Terminal::screenLine(int y) {
    // The row index is relative to the top of the screen, and yBase() is added to reach the ring
    // row that holds it. For example, with yBase 100, screen row 3 is ring row 103.
    return buffer->lines()[buffer->yBase() + y];
}

bool Terminal::cursorOutsideMargins() const {
    // This is false whenever marginMode is off. With margins on, a cursor in the pending-wrap
    // column (x == cols) lies past marginRight and counts as outside.
    return marginMode && (buffer->x() < buffer->marginLeft() || buffer->x() > buffer->marginRight());
}

void Terminal::blankRingRow(int ringRow, const CharData& fill) {
    Buffer& buf = *buffer;
    // Takes a ring index, not a screen row. Pictures on the row are dropped first. A row whose
    // width differs from cols is resized before the fill. The wrap flag and render mode are reset
    // so a reused row carries none of its old line state.
    buf.clearImagesFromLine(ringRow);
    BufferLine& line = buf.lines()[ringRow];
    if (line.count() != cols) line.resize(cols, fill);
    line.fill(fill);
    line.isWrapped = false;
    line.renderMode = BufferLine::RenderLineMode::single;
}

// Screen rows [top, bottom] move by `shift` (positive: down); the rows that
// come round at the other end are blanked with `fill`.
void Terminal::rotateScreenRows(int top, int bottom, int shift, const CharData& fill) {
    const int height = bottom - top + 1;
    if (height <= 0 || shift == 0) return;
    const int base = buffer->yBase();
    // The shift is clamped to the region height, so a shift larger than the region blanks all of
    // it. For example, with top 2, bottom 5 and shift 10, the height is 4, n is 4, nothing
    // rotates, and rows 2 to 5 are blanked.
    const int n = std::min(shift > 0 ? shift : -shift, height);
    if (n < height) buffer->lines().rotate(base + top, base + bottom, shift > 0 ? n : -n);
    // After a downward shift the rows that came round sit at the top of the region; after an
    // upward shift they sit at the bottom. For example, with top 0, bottom 9 and shift -3, first
    // is 7 and rows 7 to 9 are blanked.
    const int first = shift > 0 ? top : bottom - n + 1;
    for (int row = first; row < first + n; ++row)
        blankRingRow(base + row, fill);
}

// The same within the columns [left, right] of each row: cells are copied
// from the row `shift` places away and the band that opens is filled.
void Terminal::shiftBandRows(int top, int bottom, int shift, int left, int right, const CharData& fill) {
    const int height = bottom - top + 1;
    if (height <= 0 || shift == 0 || right < left) return;
    const int n = std::min(shift > 0 ? shift : -shift, height);
    const int len = right - left + 1;
    // Each row is repaired across the band after every copy or fill, so a wide character cut by
    // the left or right margin does not keep a half.
    auto finish = [&](BufferLine& line) { blank::repairSplitWide(line, left, right + 1, fill); };
    if (shift > 0) {
        // Moving down walks from the bottom upward, so each source row is read before it is
        // overwritten. With n = 2, the bottom row takes its band from row bottom - 2.
        for (int row = bottom; row >= top + n; --row) {
            BufferLine& line = screenLine(row);
            line.copyFrom(screenLine(row - n), left, left, len);
            finish(line);
        }
        for (int row = top; row < top + n; ++row) {
            BufferLine& line = screenLine(row);
            line.fill(fill, left, len);
            finish(line);
        }
    } else {
        // Moving up walks from the top downward for the same reason: row row + n is still
        // unchanged when it is copied.
        for (int row = top; row <= bottom - n; ++row) {
            BufferLine& line = screenLine(row);
            line.copyFrom(screenLine(row + n), left, left, len);
            finish(line);
        }
        for (int row = bottom - n + 1; row <= bottom; ++row) {
            BufferLine& line = screenLine(row);
            line.fill(fill, left, len);
            finish(line);
        }
    }
}

// ---- Characters ----

void Terminal::cmdInsertChars(const CsiParams& pars) {
    // Insert Character does nothing when margins are on and the cursor lies outside them.
    if (cursorOutsideMargins()) return;
    Buffer& buf = *buffer;
    // In the pending-wrap column the cursor stands on the last cell.
    const int x = std::min(buf.x(), cols - 1);
    const int right = rightLimit();
    const CharData fill = blank::backgroundBlank(curAttr);
    BufferLine& line = screenLine(buf.y());
    // blank::count turns the parameter into a cell count, with cols passed as its bound.
    const int n = blank::count(pars[0], cols);
    line.insertCells(x, n, right, fill);
    // Both the cursor cell and the band's right end are repaired, because the move can split a
    // wide character at either place.
    blank::repairSplitWide(line, x, right + 1, fill);
    // The cell that stood at x now stands at x + n, maybe as a lone filler.
    blank::repairSplitWide(line, x + n, x + n, fill);
    updateRange(buf.y());
}

void Terminal::cmdDeleteChars(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int x = buf.x();
    int n = blank::count(pars[0], cols);
    // With margins, the count is held to the cells from the cursor to the right margin. For
    // example, with marginRight 9, x 7 and a parameter of 5, only 3 cells go.
    if (marginMode) {
        if (cursorOutsideMargins()) return;
        n = std::min(n, buf.marginRight() - x + 1);
    }
    // In the pending-wrap column there is no cell under the cursor, so nothing is deleted. This
    // check runs after the margin check.
    if (x >= cols) return;
    const int right = rightLimit();
    const CharData fill = blank::backgroundBlank(curAttr);
    BufferLine& line = screenLine(buf.y());
    line.deleteCells(x, n, right, fill);
    blank::repairSplitWide(line, x, right + 1, fill);
    updateRange(buf.y());
}

void Terminal::cmdEraseChars(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int x = buf.x();
    BufferLine& line = screenLine(buf.y());
    // The end is clamped to the row length. At x == cols the test below returns at once.
    const int end = std::min(x + blank::count(pars[0], cols), line.count());
    if (x >= end) return;
    const CharData fill = blank::backgroundBlank(curAttr);
    // When protected cells have been used and ISO protection is on, the erase goes through
    // eraseInRow with its last flag set instead of replacing the cells directly.
    if (protectionUsed && isoProtection) [[unlikely]] {
        eraseInRow(buf.y(), x, end, fill, true);
        updateRange(buf.y());
        return;
    }
    line.replaceCells(x, end, fill);
    blank::repairSplitWide(line, x, end, fill);
    // The row changed, so the host must repaint it like any other edit.
    updateRange(buf.y());
}

void Terminal::cmdRepeatPrecedingCharacter(const CsiParams& pars) {
    Buffer& buf = *buffer;
    // The product is formed in int64_t so that 2 × cols × rows cannot overflow int before
    // counting.
    const int n = blank::count(pars[0], int64_t(2) * cols * rows);
    // At column 0 there is no preceding cell, so the Null cell is repeated.
    CharData cell = CharData::Null;
    const int x = buf.x();
    if (x > 0) {
        const BufferLine& line = screenLine(buf.y());
        cell = line[x - 1];
        // Standing right of a wide character: repeat the character, not its filler.
        if (cell.width == 0 && x >= 2 && line[x - 2].width == 2) cell = line[x - 2];
        // A filler with no wide character before it is not repeated as such; Null takes its place.
        if (cell.width == 0) cell = CharData::Null;
    }
    // The row is marked both before and after the loop, because insertCharacter can wrap the
    // cursor onto later rows.
    updateRange(buf.y());
    for (int i = 0; i < n; ++i)
        buf.insertCharacter(cell);
    updateRange(buf.y());
}

// ---- Lines ----

void Terminal::cmdInsertLines(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int y = buf.y();
    const int top = buf.scrollTop();
    const int bottom = buf.scrollBottom();
    // Insert Line works only when the cursor row lies inside the scroll region.
    if (y < top || y > bottom) return;
    if (cursorOutsideMargins()) return;
    // The count is bounded by the rows from the cursor down to the region bottom. For example,
    // with y 5 and bottom 9, the bound is 5.
    const int n = blank::count(pars[0], bottom - y + 1);
    const CharData fill = blank::backgroundBlank(curAttr);
    // With margins only the band between them moves, by copying cells. Without margins, whole rows
    // are rotated in the ring.
    if (marginMode)
        shiftBandRows(y, bottom, n, buf.marginLeft(), buf.marginRight(), fill);
    else
        rotateScreenRows(y, bottom, n, fill);
    updateRange(y);
    updateRange(bottom);
    // The marks cover the cursor row and the region bottom. A partial region also marks its top.
    if (top != 0 || bottom != rows - 1) updateRange(top);
}

void Terminal::cmdDeleteLines(const CsiParams& pars) {
    // Unlike Insert Line, Delete Line first restricts the cursor and only then reads its row.
    restrictCursor(true);
    Buffer& buf = *buffer;
    const int y = buf.y();
    const int top = buf.scrollTop();
    const int bottom = buf.scrollBottom();
    if (y < top || y > bottom) return;
    if (cursorOutsideMargins()) return;
    const int n = blank::count(pars[0], bottom - y + 1);
    const CharData fill = blank::backgroundBlank(curAttr);
    if (marginMode)
        shiftBandRows(y, bottom, -n, buf.marginLeft(), buf.marginRight(), fill);
    else
        rotateScreenRows(y, bottom, -n, fill);
    updateRange(y);
    updateRange(bottom);
    if (top != 0 || bottom != rows - 1) updateRange(top);
}

void Terminal::cmdScrollUp(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int top = buf.scrollTop();
    const int bottom = buf.scrollBottom();
    // Scroll Up ignores the cursor position. It fills with the default blank rather than the
    // current attributes, and rotateScreenRows clamps the count to the region height anyway.
    const int n = blank::count(pars[0], int64_t(2) * rows);
    if (marginMode)
        shiftBandRows(top, bottom, -n, buf.marginLeft(), buf.marginRight(), blank::defaultBlank());
    else
        rotateScreenRows(top, bottom, -n, blank::defaultBlank());
    updateRange(top);
    updateRange(bottom);
}

void Terminal::cmdScrollDown(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int top = buf.scrollTop();
    const int bottom = buf.scrollBottom();
    const int n = blank::count(pars[0], rows);
    if (marginMode)
        shiftBandRows(top, bottom, n, buf.marginLeft(), buf.marginRight(), blank::defaultBlank());
    else
        rotateScreenRows(top, bottom, n, blank::defaultBlank());
    updateRange(top);
    updateRange(bottom);
}

// ---- Columns ----

void Terminal::cmdInsertColumns(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int x = buf.x();
    // Without margin mode the left test is skipped, but a cursor past marginRight, such as one in
    // the pending-wrap column, still stops the insert.
    if ((marginMode && x < buf.marginLeft()) || x > buf.marginRight()) return;
    const int n = blank::count(pars[0], cols);
    const int right = rightLimit();
    // Inserted columns use emptySpace without the current attributes, whereas Delete Column fills
    // with the background space of curAttr.
    const CharData fill = blank::emptySpace();
    // Every row of the scroll region changes, wherever the cursor row is. The wrap flag is cleared
    // because shifted content no longer continues the row that follows.
    for (int row = buf.scrollTop(); row <= buf.scrollBottom(); ++row) {
        BufferLine& line = screenLine(row);
        line.insertCells(x, n, right, fill);
        line.isWrapped = false;
        blank::repairSplitWide(line, x, right + 1, fill);
        // The cell that stood at x now stands at x + n and may be a lone filler, so it is repaired
        // too.
        blank::repairSplitWide(line, x + n, x + n, fill);
    }
    updateRange(buf.scrollTop());
    updateRange(buf.scrollBottom());
}

void Terminal::cmdDeleteColumns(const CsiParams& pars) {
    Buffer& buf = *buffer;
    const int x = buf.x();
    // Delete Column needs the cursor row inside the scroll region, a real cell under the cursor,
    // and the cursor within the margins.
    if (buf.y() < buf.scrollTop() || buf.y() > buf.scrollBottom() || x >= cols || cursorOutsideMargins())
        return;
    const int n = blank::count(pars[0], cols);
    const int right = rightLimit();
    const CharData fill = blank::backgroundSpace(curAttr);
    for (int row = buf.scrollTop(); row <= buf.scrollBottom(); ++row) {
        BufferLine& line = screenLine(row);
        line.deleteCells(x, n, right, fill);
        line.isWrapped = false;
        blank::repairSplitWide(line, x, right + 1, fill);
    }
    updateRange(buf.scrollTop());
    updateRange(buf.scrollBottom());
}

void Terminal::columnIndex(bool back) {
    Buffer& buf = *buffer;
    // Going back from the left margin inserts a column at the cursor, which moves the content
    // right. Anywhere else the cursor simply steps left.
    if (back) {
        if (buf.x() != buf.marginLeft())
            cursorBackward(1);
        else
            columnScroll(true, buf.x());
        return;
    }
    // A pending wrap stands on the last column.
    if (buf.x() >= cols) buf.setX(cols - 1);
    if (buf.x() != buf.marginRight()) {
        cursorForward(1);
    } else {
        // At the right margin, going forward deletes the column at the left margin, which moves
        // the band one cell left while the cursor stays put.
        columnScroll(false, buf.marginLeft());
    }
}

void Terminal::columnScroll(bool back, int at) {
    Buffer& buf = *buffer;
    // Column scrolling does nothing unless the cursor lies within the scroll region and between
    // the margins, whether or not margin mode is on.
    if (buf.y() < buf.scrollTop() || buf.y() > buf.scrollBottom()) return;
    if (buf.x() < buf.marginLeft() || buf.x() > buf.marginRight()) return;
    const int right = rightLimit();
    const CharData fill = back ? blank::emptySpace() : blank::backgroundSpace(curAttr);
    for (int row = buf.scrollTop(); row <= buf.scrollBottom(); ++row) {
        BufferLine& line = screenLine(row);
        if (back)
            line.insertCells(at, 1, right, fill);
        else
            line.deleteCells(at, 1, right, fill);
        blank::repairSplitWide(line, at, right + 1, fill);
        // Only an insertion leaves the cell that stood at `at` one place right, where it may be a
        // lone filler.
        if (back) blank::repairSplitWide(line, at + 1, at + 1, fill);
    }
    updateRange(buf.scrollTop());
    updateRange(buf.scrollBottom());
}

// ---- Line modes and the alignment pattern ----

void Terminal::setLineRenderMode(BufferLine::RenderLineMode mode) {
    BufferLine& line = screenLine(buffer->y());
    line.renderMode = mode;
    // The row is touched as well as marked, so its new render mode is picked up for drawing.
    line.touch();
    updateRange(buffer->y());
}

void Terminal::cmdScreenAlignmentPattern() {
    // Every cell becomes an E carrying only the foreground, background and underline colours of
    // curAttr; no other attribute is copied.
    CharData fill;
    fill.code = codeFor(U"E");
    fill.attribute.fg = curAttr.fg;
    fill.attribute.bg = curAttr.bg;
    fill.attribute.underlineColor = curAttr.underlineColor;
    // The test pattern covers the whole screen: the region and the margins go.
    buffer->setScrollTop(0);
    buffer->setScrollBottom(rows - 1);
    buffer->setMarginLeft(0);
    buffer->setMarginRight(cols - 1);
    originMode = false;
    setCursor(0, 0);
    for (int row = 0; row < rows; ++row) {
        BufferLine& line = screenLine(row);
        // Rows whose width differs from cols are resized so that the pattern fills the full width.
        if (line.count() != cols) line.resize(cols, fill);
        line.fill(fill);
        line.isWrapped = false;
    }
    updateFullScreen();
    setCursor(0, 0);
}

} // namespace grelmark
