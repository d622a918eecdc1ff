/*
 * Keeps one screen's rows in a ring made by makeLines, whose callbacks keep a count of rows
 * holding images as rows are pushed and recycled. The printing paths, insertCharacter and
 * insertAsciiRun, write at the cursor under the modes the buffer follows, and use wrapCursor and
 * the terminal's scroll when text passes the right edge. resize grows the ring's capacity first,
 * adds or removes screen rows around the cursor, then shrinks the capacity, reflows when there is
 * scrollback and cuts rows to the new width. setCapacity drops the oldest rows and moves every
 * top-relative position down to match. The terminal must set scroll before anything is printed,
 * and fillViewportRows acts only on an empty ring.
 */
#include "Grelmark/Core/Screen/Buffer.h"

#include <algorithm>
#include <cassert>
#include <climits>

namespace grelmark {

// All-default modes; modes_ points here until followModes is called.
const WriteModes Buffer::defaultModes;

// Width and height are at least 1 and a negative scrollback becomes 0; a scrollback of 0 still
// counts as having scrollback.
Buffer::Buffer(int cols, int rows, int tabStopWidth, std::optional<int> scrollback)
    : hasScrollback_(scrollback.has_value()), cols_(std::max(cols, 1)), rows_(std::max(rows, 1)) {
    if (scrollback) scrollback_ = std::max(*scrollback, 0);
    // The terminal wires its scroll in; a buffer on its own keeps the cursor
    // on the bottom row instead.
    scroll = [](bool) { assert(!"Buffer::scroll is set by the terminal before anything is printed"); };
    scrollBottom_ = rows_ - 1;
    marginRight_ = cols_ - 1;
    // Only the capacity is set here: rows plus scrollback, with no rows pushed yet.
    makeLines(capacityFor(rows_));
    setupTabStops(-1, tabStopWidth);
}

// Saturates at INT_MAX; for example 24 rows with a scrollback of 1000 give 1024.
int Buffer::capacityFor(int rows) const {
    if (!scrollback_) return rows;
    return int(std::min<int64_t>(int64_t(rows) + *scrollback_, INT_MAX));
}

void Buffer::makeLines(int maxLength) {
    lines_ = std::make_unique<CircularBufferLineList>(maxLength);
    // Reads cols_ when it is called, so recycled rows take the current width.
    lines_->makeEmpty = [this] { return std::make_unique<BufferLine>(cols_, CharData::Null); };
    lines_->onLinePushed = [this](bool hasImages) {
        if (hasImages) linesWithImagesCount_++;
    };
    lines_->onLineRecycled = [this](bool hadImages) {
        // The guard keeps the count from going below zero.
        if (hadImages && linesWithImagesCount_ > 0) linesWithImagesCount_--;
    };
}

void Buffer::fillViewportRows(std::optional<Attribute> attribute) {
    if (lines_->count() != 0) return;
    CharData cell = CharData::Null;
    // Only the two colours are copied; style flags stay at their defaults.
    if (attribute) {
        cell.attribute.fg = attribute->fg;
        cell.attribute.bg = attribute->bg;
    }
    for (int i = 0; i < rows_; i++)
        lines_->push(std::make_unique<BufferLine>(cols_, cell));
}

std::unique_ptr<BufferLine> Buffer::getBlankLine(const Attribute& attribute, bool isWrapped) const {
    CharData cell;
    cell.attribute = attribute;
    return std::make_unique<BufferLine>(cols_, cell, isWrapped);
}

CharData Buffer::getNullCell(std::optional<Attribute> attribute) {
    const Attribute& source = attribute ? *attribute : Attribute::empty;
    CharData cell;
    cell.code = ' ';
    cell.attribute.fg = source.fg;
    cell.attribute.bg = source.bg;
    cell.attribute.underlineColor = source.underlineColor;
    return cell;
}

CharData Buffer::getChar(Position position) {
    // Adding yDisp_ turns a viewport row into a ring index.
    return getCharAtBufferRelative({position.col, position.row + yDisp_});
}

CharData Buffer::getCharAtBufferRelative(Position position) {
    if (position.row < 0 || position.row >= lines_->count()) return CharData::Null;
    const BufferLine& line = (*lines_)[position.row];
    if (position.col < 0 || position.col >= line.count()) return CharData::Null;
    return line[position.col];
}

void Buffer::clear() {
    yDisp_ = 0;
    linesTop = 0;
    x_ = y_ = yBase_ = 0;
    // The new ring brings new callbacks, so the image count is reset by hand; tab stops and the
    // saved cursor are kept.
    makeLines(lines_->maxLength());
    linesWithImagesCount_ = 0;
    scrollTop_ = 0;
    scrollBottom_ = rows_ - 1;
    marginLeft_ = 0;
    marginRight_ = cols_ - 1;
}

// The scrolling region and tab stops are left as they are.
void Buffer::softReset() {
    savedAttr = Attribute{};
    savedX = savedY = 0;
    savedCharset = nullptr;
    marginLeft_ = 0;
    marginRight_ = cols_ - 1;
    savedOriginMode = savedMarginMode = savedWraparound = savedReverseWraparound = false;
}

void Buffer::changeHistorySize(std::optional<int> scrollback) {
    scrollback_ = scrollback ? std::optional<int>(std::max(*scrollback, 0)) : std::nullopt;
    // This flag decides whether resize reflows.
    hasScrollback_ = scrollback.has_value();
    setCapacity(capacityFor(rows_));
}

void Buffer::setCapacity(int newMaxLength) {
    // The oldest rows go first; positions that count from the top follow them.
    const int excess = lines_->count() - newMaxLength;
    // For example 1100 rows with a new maximum of 1024 give an excess of 76: linesTop grows by 76
    // and a yBase of 80 becomes 4.
    if (excess > 0) {
        lines_->trimStart(excess);
        linesTop += excess;
        yBase_ = std::max(yBase_ - excess, 0);
        yDisp_ = std::max(yDisp_ - excess, 0);
        savedY = std::max(savedY - excess, 0);
    }
    lines_->setMaxLength(newMaxLength);
}

void Buffer::setupTabStops(int index, int tabStopWidth) {
    int start = 0;
    // With an index, existing stops are kept and the pattern restarts from the stop at or before
    // it; for example index 10, width 8 and a stop at 8 set 8, 16, 24 and so on.
    if (index != -1) {
        tabStops.resize(size_t(cols_), false);
        start = std::clamp(index, 0, cols_ - 1);
        if (!tabStops[size_t(start)]) start = previousTabStop(start);
    } else {
        tabStops.assign(size_t(cols_), false);
    }
    // A width of zero or less leaves the stops cleared or unchanged.
    if (tabStopWidth <= 0) return;
    for (int i = start; i < cols_; i += tabStopWidth)
        tabStops[size_t(i)] = true;
}

void Buffer::tabSet(int pos) {
    if (pos >= 0 && pos < int(tabStops.size())) tabStops[size_t(pos)] = true;
}

void Buffer::tabClear(int pos) {
    if (pos >= 0 && pos < int(tabStops.size())) tabStops[size_t(pos)] = false;
}

// Only columns strictly between the cursor and the limit are tested, and the limit is returned
// when none is set; with stops at 8 and 16 on 80 columns, x 3 gives 8 and x 76 gives 79.
int Buffer::nextTabStop(bool marginMode, int from) const {
    int p = from == -1 ? x_ : from;
    int limit = marginMode ? marginRight_ : cols_ - 1;
    // Right of the right margin a tab still moves right, up to the screen edge.
    if (p > limit) limit = cols_ - 1;
    while (++p < limit) {
        if (p < int(tabStops.size()) && tabStops[size_t(p)]) return p;
    }
    return std::max(limit, 0);
}

int Buffer::previousTabStop(int from) const {
    int p = from == -1 ? x_ : from;
    p = std::min(p, int(tabStops.size()));
    // Column 0 is never tested but is the result when no stop is found; with a stop at 8, x 10
    // gives 8 and x 5 gives 0.
    while (--p > 0) {
        if (tabStops[size_t(p)]) break;
    }
    return std::clamp(p, 0, cols_ - 1);
}

void Buffer::wrapCursor() {
    x_ = modes_->marginMode ? marginLeft_ : 0;
    // At the region's bottom the terminal scrolls and y_ stays; on the last screen row outside the
    // region only the column resets.
    if (y_ == scrollBottom_) {
        scroll(true);
    } else if (y_ < rows_ - 1) {
        y_++;
        (*lines_)[yBase_ + y_].isWrapped = true;
    }
}

void Buffer::insertCharacter(const CharData& cell) {
    const int right = modes_->marginMode ? marginRight_ : cols_ - 1;
    const int width = cell.width;
    // For example with right 79 and x 79, a width-2 cell needs columns 79 and 80, so it wraps, is
    // dropped without autowrap, or a narrow cell overwrites column 79.
    if (x_ + width - 1 > right) {
        if (modes_->wraparound) {
            wrapCursor();
        } else {
            if (width == 2) return;
            x_ = right;
        }
    }
    BufferLine& line = (*lines_)[yBase_ + y_];
    // Cells shift right up to the margin; a wide character cut in half at the margin is blanked.
    if (modes_->insertMode) {
        CharData fill;
        fill.attribute = modes_->curAttr;
        line.insertCells(x_, width, right, fill);
        if (line.getWidth(right) == 2) line.set(right, fill);
    }
    // Recorded before x_ advances, so it names the written cell itself.
    lastWritten = {yBase_ + y_, x_, cols_, rows_};
    x_ = std::min(x_, cols_ - 1);
    // Fast path straight into the row; a wide cell in the last column gets no filler because x_
    // reaches cols_.
    if (x_ + width <= line.count()) {
        // The common case: both cells lie inside the row.
        CharData* cells = line.data();
        cells[x_] = cell;
        x_++;
        if (width == 2 && x_ < cols_) {
            // The filler keeps the cell's other fields but has no code, width or payload, and
            // takes the current pen.
            CharData filler = cell;
            filler.code = 0;
            filler.width = 0;
            filler.payload = 0;
            filler.attribute = modes_->curAttr;
            cells[x_] = filler;
            x_++;
        }
        line.touch();
        return;
    }
    // The row is shorter than the write, so set() is used instead.
    line.set(x_, cell);
    x_++;
    if (width == 2 && x_ < cols_) {
        CharData filler;
        filler.width = 0;
        filler.attribute = modes_->curAttr;
        line.set(x_, filler);
        x_++;
    }
}

int Buffer::insertAsciiRun(std::span<const uint8_t> bytes, const Attribute& attribute) {
    // Returns 0 so the caller falls back to insertCharacter.
    if (modes_->insertMode) return 0;
    const int right = modes_->marginMode ? marginRight_ : cols_ - 1;
    const size_t total = bytes.size();
    size_t done = 0;
    int lastX = -1;
    while (done < total) {
        if (x_ > right) {
            if (!modes_->wraparound) break;
            wrapCursor();
        }
        // For example right 79, x 75 and 10 bytes write 5, wrap and write 5 more; without autowrap
        // the call returns 5.
        const int room = right - x_ + 1;
        // Stops the loop when a wrap leaves no column to write in.
        if (room <= 0) break;
        BufferLine& line = (*lines_)[yBase_ + y_];
        // Rows shorter than the margin are widened before cells are written directly.
        if (line.count() <= right) line.resize(cols_, CharData::Null);
        const int run = int(std::min<size_t>(size_t(room), total - done));
        writeAsciiCells(line.data() + x_, bytes.data() + done, run, attribute);
        line.touch();
        x_ += run;
        done += size_t(run);
        lastX = x_ - 1;
    }
    // Updated only if something was written, on the final row.
    if (lastX >= 0) setLastWritten(yBase_ + y_, lastX);
    return int(done);
}

void Buffer::resize(int newCols, int newRows) {
    newCols = std::max(newCols, 1);
    newRows = std::max(newRows, 1);
    const int oldCols = cols_;
    // The margins are narrowed to the new width before rows change.
    if (newCols - 1 < marginRight_) {
        marginRight_ = newCols - 1;
        marginLeft_ = std::min(marginLeft_, marginRight_);
    }
    const int newMaxLength = capacityFor(newRows);
    if (newMaxLength > lines_->maxLength()) lines_->setMaxLength(newMaxLength);

    if (lines_->count() > 0) {
        // Reflow makes the normal screen's rows at the new width itself.
        if (newCols > cols_ && !hasScrollback_) {
            for (int i = 0; i < lines_->count(); i++) {
                BufferLine& line = (*lines_)[i];
                if (line.count() < newCols) line.resize(newCols, CharData::Null);
            }
        }
        int pulledBack = 0;
        // Growing pulls rows back from scrollback while none lie below the screen; pulledBack is
        // added to y_ so the cursor keeps its text.
        if (rows_ < newRows) {
            for (int row = rows_; row < newRows; row++) {
                if (lines_->count() >= newRows + yBase_) continue;
                if (yBase_ > 0 && lines_->count() <= yBase_ + row + pulledBack + 1) {
                    yBase_--;
                    pulledBack++;
                    if (yDisp_ > 0) yDisp_--;
                } else {
                    lines_->push(std::make_unique<BufferLine>(newCols, CharData::Null));
                }
            }
        } else if (rows_ > newRows) {
            // Shrinking pops rows below the cursor first, then moves yBase_ down; for 24 to 20
            // rows with the cursor on row 23, yBase_ rises by 4 and y_ becomes 19.
            for (int row = newRows; row < rows_; row++) {
                if (lines_->count() <= newRows + yBase_) continue;
                if (lines_->count() > yBase_ + y_ + 1) {
                    lines_->pop();
                } else {
                    yBase_++;
                    yDisp_++;
                }
            }
        }
        if (newMaxLength < lines_->maxLength()) setCapacity(newMaxLength);
        x_ = std::min(x_, newCols - 1);
        y_ = std::min(y_, newRows - 1) + pulledBack;
        savedX = std::min(savedX, newCols - 1);
        // Both branches reset the region, so scrollBottom_ is set below for both.
        scrollTop_ = 0;
    } else if (newMaxLength < lines_->maxLength()) {
        lines_->setMaxLength(newMaxLength);
    }
    scrollBottom_ = newRows - 1;
    tabStops.resize(size_t(newCols), false);

    if (newCols != oldCols) {
        if (hasScrollback_) {
            reflow(oldCols, newCols, newRows);
            // Reflow merges and splits rows, so the image count is rebuilt.
            recalculateLinesWithImagesCount();
        }
        // Without reflow the rows are cut as well: nothing may hang past the edge.
        if (newCols < oldCols) {
            for (int i = 0; i < lines_->count(); i++) {
                BufferLine& line = (*lines_)[i];
                if (line.count() > newCols) line.resize(newCols, CharData::Null);
            }
        }
    }
#ifndef NDEBUG
    for (int i = 0; i < lines_->count(); i++)
        assert((*lines_)[i].count() >= newCols && "a row is narrower than the screen after a resize");
#endif
    // cols_ and rows_ change only at the end; the steps above read rows_ as the old height.
    cols_ = newCols;
    rows_ = newRows;
}

void Buffer::attachImage(ImageCell image, int lineIndex) {
    if (lineIndex < 0 || lineIndex >= lines_->count()) return;
    BufferLine& line = (*lines_)[lineIndex];
    // A row is counted only when it gets its first image.
    if (!line.hasImages()) linesWithImagesCount_++;
    line.attach(std::move(image));
}

void Buffer::clearImagesFromLine(int lineIndex) {
    if (lineIndex < 0 || lineIndex >= lines_->count()) return;
    BufferLine& line = (*lines_)[lineIndex];
    if (!line.images) return;
    // The count goes down only for a row that still reported images.
    if (line.hasImages() && linesWithImagesCount_ > 0) linesWithImagesCount_--;
    line.images.reset();
    line.touch();
}

void Buffer::recalculateLinesWithImagesCount() {
    int count = 0;
    for (int i = 0; i < lines_->count(); i++) {
        if ((*lines_)[i].hasImages()) count++;
    }
    linesWithImagesCount_ = count;
}

} // namespace grelmark
