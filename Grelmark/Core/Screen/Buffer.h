#pragma once
// One screen of the terminal with its scrollback: the ring of rows, the
// cursor, the scrolling region and margins, tab stops, the saved cursor and
// the view offset.  The normal screen has scrollback and reflows wrapped text
// when the width changes; the alternate screen has neither.

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Core/Screen/CellFill.h"
#include "Grelmark/Core/Screen/CharData.h"
#include "Grelmark/Core/Screen/CircularBufferLineList.h"
#include "Grelmark/Core/Screen/Position.h"
#include "Grelmark/Core/Screen/WriteModes.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace grelmark {

struct CharSet;

class Buffer {
public:
    // Rows are not made here: the terminal calls fillViewportRows().
    Buffer(int cols, int rows, int tabStopWidth, std::optional<int> scrollback);
    // The ring's callbacks point back at this buffer.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Cursor column and row on the screen; negative values are ignored.
    int x() const { return x_; }
    void setX(int value) {
        if (value >= 0) x_ = value;
    }
    int y() const { return y_; }
    void setY(int value) {
        if (value >= 0) y_ = value;
    }
    // Ring index of the first screen row.
    int yBase() const { return yBase_; }
    void setYBase(int value) { yBase_ = value; }
    // Ring index of the first row shown; below yBase while the user scrolls back.
    int yDisp() const { return yDisp_; }
    void setYDisp(int value) {
        if (yDisp_ >= 0) yDisp_ = value;
    }
    int scrollTop() const { return scrollTop_; }
    void setScrollTop(int value) {
        if (value >= 0) scrollTop_ = value;
    }
    int scrollBottom() const { return scrollBottom_; }
    void setScrollBottom(int value) {
        if (value >= 0) scrollBottom_ = value;
    }
    int marginLeft() const { return marginLeft_; }
    void setMarginLeft(int value) { marginLeft_ = value; }
    int marginRight() const { return marginRight_; }
    void setMarginRight(int value) { marginRight_ = value; }

    int cols() const { return cols_; }
    int rows() const { return rows_; }
    CircularBufferLineList& lines() { return *lines_; }
    const CircularBufferLineList& lines() const { return *lines_; }
    bool isCursorInViewPort() const {
        int row = yBase_ + y_ - yDisp_;
        return row >= 0 && row < rows_;
    }
    bool hasScrollback() const { return hasScrollback_; }
    std::optional<int> scrollback() const { return scrollback_; }

    // Rows dropped off the top of the ring so far; positions kept elsewhere add
    // it to stay put while the ring scrolls.
    int linesTop = 0;
    std::vector<bool> tabStops;

    // The saved-cursor record.
    int savedX = 0;
    int savedY = 0;
    bool savedOriginMode = false;
    bool savedMarginMode = false;
    bool savedWraparound = false;
    bool savedReverseWraparound = false;
    Attribute savedAttr;
    const CharSet* savedCharset = nullptr;

    // The rendition and modes the printing paths follow: the terminal's,
    // once it has wired the buffer; the defaults before that.
    const WriteModes& modes() const { return *modes_; }
    void followModes(const WriteModes& modes) { modes_ = &modes; }

    // The terminal's scroll-up-by-one; the printing paths call it when text
    // wraps at the bottom of the scrolling region.
    std::function<void(bool isWrapped)> scroll;

    // The last cell written by the printing paths (ring row, column, and the
    // size then), for repeating the preceding character; -1 when none.
    struct LastWrittenCell {
        int y = -1;
        int x = -1;
        int cols = -1;
        int rows = -1;
    } lastWritten;

    // Only while the ring is empty: pushes `rows` rows of empty cells in the
    // attribute's colours.
    void fillViewportRows(std::optional<Attribute> attribute = std::nullopt);
    std::unique_ptr<BufferLine> getBlankLine(const Attribute& attribute, bool isWrapped = false) const;
    // The erase cell: a space in the pen's colours (and underline colour)
    // without style; without a pen, in the empty attribute.
    static CharData getNullCell(const CharData* pen = nullptr);
    // The cell at a viewport position / a ring position; CharData::Null outside.
    CharData getChar(Position position);
    CharData getCharAtBufferRelative(Position position);

    // Drops everything: an empty ring of the same capacity, cursor and view home.
    void clear();
    void softReset();
    void changeHistorySize(std::optional<int> scrollback);

    void setupTabStops(int index = -1, int tabStopWidth = 8);
    void tabSet(int pos);
    void tabClear(int pos);
    int nextTabStop(bool marginMode, int from = -1) const;
    int previousTabStop(int from = -1) const;

    // Writes one cell at the cursor, wrapping and inserting as the modes say.
    void insertCharacter(const CharData& cell);
    // Writes a run of ASCII bytes (insert mode off) and returns how many it
    // consumed: it stops early only at the right edge with autowrap off.
    int insertAsciiRun(std::span<const uint8_t> bytes, const CharData& pen);
    // A run of ASCII bytes at the cursor when it fits in the row without
    // wrapping (the common case: a word after a cursor move, a character
    // after each colour change).  The caller has checked that insert mode is
    // off and that the run is not empty; false leaves everything to the
    // general writers.
    [[gnu::always_inline]] bool putAsciiInRow(const uint8_t* bytes, size_t n, const CharData& pen) {
        const int right = modes_->marginMode ? marginRight_ : cols_ - 1;
        // The run's last column, x_ + n - 1, must not pass `right` (a cursor
        // past it fails too); the cursor is never negative.
        assert(n > 0 && "the parser hands over no empty run");
        if (size_t(x_) + n - 1 > size_t(right)) return false;
        const int row = yBase_ + y_;
        BufferLine* line = lines_->find(row);
        if (!line || line->count() <= right) return false;
        // The bookkeeping goes first: the cell stores may alias anything, and
        // fewer values then live across them.
        CharData* cells = line->data() + x_;
        line->touch();
        x_ += int(n);
        setLastWritten(row, x_ - 1);
        writeAsciiCells(cells, bytes, int(n), pen);
        return true;
    }

    // A run of cells written straight into the cursor row (insert mode off):
    // the row's cells, with the cursor column in `x` and the last column the
    // run may use in `right`; null when no run can start here.  The writer
    // then calls endRun with the column after the run and its last written
    // cell, once.
    CharData* beginRun(int& x, int& right) {
        if (modes_->insertMode) return nullptr;
        right = modes_->marginMode ? marginRight_ : cols_ - 1;
        if (x_ > right) return nullptr;
        BufferLine* line = lines_->find(yBase_ + y_);
        if (!line || line->count() <= right) return nullptr;
        x = x_;
        return line->data();
    }
    void endRun(int x, int lastCol) {
        const int row = yBase_ + y_;
        if (BufferLine* line = lines_->find(row)) line->touch();
        x_ = x;
        if (lastCol >= 0) setLastWritten(row, lastCol);
    }

    void resize(int newCols, int newRows);

    void attachImage(ImageCell image, int lineIndex);
    void clearImagesFromLine(int lineIndex);
    bool hasAnyImages() const { return linesWithImagesCount_ > 0; }
    int linesWithImagesCount() const { return linesWithImagesCount_; }
    void recalculateLinesWithImagesCount();
    int totalLinesTrimmed() const { return linesTop; }

private:
    // Sets the ring's capacity, dropping the oldest rows that no longer fit.
    void setCapacity(int newMaxLength);
    int capacityFor(int rows) const;
    void makeLines(int maxLength);
    // Moves the cursor to the start of the next row for a wrap, scrolling at
    // the bottom of the region.
    void wrapCursor();
    void setLastWritten(int row, int col) {
        lastWritten.y = row;
        lastWritten.x = col;
        // cols_ and rows_ sit side by side, as do the two fields: one copy.
        static_assert(offsetof(LastWrittenCell, rows) == offsetof(LastWrittenCell, cols) + sizeof(int));
        std::memcpy(reinterpret_cast<unsigned char*>(&lastWritten) + offsetof(LastWrittenCell, cols), &cols_,
                    2 * sizeof(int));
    }

    // Width changes of the normal screen (BufferReflow.cpp).
    void reflow(int oldCols, int newCols, int newRows);
    void reflowWider(int oldCols, int newCols, int newRows);
    void reflowNarrower(int oldCols, int newCols, int newRows);

    static const WriteModes defaultModes;
    const WriteModes* modes_ = &defaultModes;
    std::unique_ptr<CircularBufferLineList> lines_;
    int yDisp_ = 0;
    int x_ = 0;
    int y_ = 0;
    int yBase_ = 0;
    int linesWithImagesCount_ = 0;
    int scrollBottom_ = 0;
    int scrollTop_ = 0;
    int marginLeft_ = 0;
    int marginRight_ = 0;
    bool hasScrollback_ = false;
    // Adjacent, in this order: setLastWritten copies the pair at once.
    int cols_ = 0;
    int rows_ = 0;
    std::optional<int> scrollback_;
};

} // namespace grelmark
