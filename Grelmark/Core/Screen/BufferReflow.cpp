// Reflow of the normal screen when its width changes: wrapped groups of rows
// (a row and the rows that continue it) are re-cut to the new width.  The
// group holding the cursor is left alone, so that a line being edited keeps
// its layout until the shell redraws it.

#include "Grelmark/Core/Screen/Buffer.h"

#include <algorithm>
#include <vector>

namespace grelmark {

namespace {

using Group = std::vector<BufferLine*>;

// The cells row `i` of a group holds in the old width `cols`: the last row up
// to its last character, any other row all of it, except the column left
// empty when a wide character did not fit at its end.
int wrappedTrimmedLength(const Group& group, int i, int cols, int groupSize) {
    if (i == groupSize - 1) return group[size_t(i)]->getTrimmedLength();
    const BufferLine& line = *group[size_t(i)];
    bool endsInNull = line[cols - 1] == CharData::Null;
    bool nextStartsWide = group[size_t(i) + 1]->getWidth(0) == 2;
    return endsInNull && nextStartsWide ? cols - 1 : cols;
}

// Row lengths for the group's cells in the new width; a row stops one short
// rather than split a wide character.
std::vector<int> newLineLengths(const Group& group, int oldCols, int newCols) {
    const int groupSize = int(group.size());
    int cellsNeeded = 0;
    for (int i = 0; i < groupSize; i++)
        cellsNeeded += wrappedTrimmedLength(group, i, oldCols, groupSize);
    std::vector<int> lengths;
    int srcCol = 0;
    int srcLine = 0;
    int available = 0;
    while (available < cellsNeeded) {
        if (cellsNeeded - available < newCols) {
            lengths.push_back(cellsNeeded - available);
            break;
        }
        srcCol += newCols;
        int oldTrimmed = wrappedTrimmedLength(group, srcLine, oldCols, groupSize);
        if (srcCol > oldTrimmed && srcLine < groupSize - 1) {
            srcCol -= oldTrimmed;
            srcLine++;
        }
        bool endsWithWide = newCols > 1 && group[size_t(srcLine)]->getWidth(srcCol - 1) == 2;
        if (endsWithWide) srcCol--;
        int length = endsWithWide ? newCols - 1 : newCols;
        lengths.push_back(length);
        available += length;
    }
    return lengths;
}

bool isBlankRow(const BufferLine& line) {
    return !line.isWrapped && !line.hasAnyContent();
}

} // namespace

void Buffer::reflow(int oldCols, int newCols, int newRows) {
    if (newCols > oldCols) {
        reflowWider(oldCols, newCols, newRows);
    } else {
        reflowNarrower(oldCols, newCols, newRows);
    }
}

void Buffer::reflowWider(int oldCols, int newCols, int newRows) {
    CircularBufferLineList& lines = *lines_;
    const int count = lines.count();
    const int cursorRow = yBase_ + y_;
    std::vector<bool> removed(size_t(count), false);
    int removedCount = 0;
    int removedAboveCursor = 0;

    for (int y = 0; y < count - 1; y++) {
        if (!lines[y + 1].isWrapped) continue;
        Group group{&lines[y]};
        for (int i = y + 1; i < count && lines[i].isWrapped; i++)
            group.push_back(&lines[i]);
        const int groupSize = int(group.size());
        if (cursorRow >= y && cursorRow < y + groupSize) {
            y += groupSize - 1;
            continue;
        }

        // Pull the cells of the later rows up into the earlier ones.
        int destLine = 0;
        int destCol = wrappedTrimmedLength(group, 0, oldCols, groupSize);
        int srcLine = 1;
        int srcCol = 0;
        while (srcLine < groupSize && destLine < groupSize) {
            int srcLength = wrappedTrimmedLength(group, srcLine, oldCols, groupSize);
            int cells = std::min(srcLength - srcCol, newCols - destCol);
            group[size_t(destLine)]->copyFrom(*group[size_t(srcLine)], srcCol, destCol, cells);
            destCol += cells;
            if (destCol == newCols) {
                destLine++;
                destCol = 0;
            }
            srcCol += cells;
            if (srcCol == srcLength) {
                srcLine++;
                srcCol = 0;
            }
            // A wide character cut at the end of a row moves to the next row.
            if (destCol == 0 && destLine != 0 && destLine < groupSize &&
                group[size_t(destLine) - 1]->getWidth(newCols - 1) == 2) {
                group[size_t(destLine)]->copyFrom(*group[size_t(destLine) - 1], newCols - 1, destCol++, 1);
                group[size_t(destLine) - 1]->set(newCols - 1, CharData::Null);
            }
        }
        destLine = std::min(destLine, groupSize - 1);
        group[size_t(destLine)]->replaceCells(destCol, newCols, CharData::Null);

        int toRemove = 0;
        for (int i = groupSize - 1; i > 0; i--) {
            if (i > destLine || group[size_t(i)]->getTrimmedLength() == 0) {
                toRemove++;
            } else {
                break;
            }
        }
        for (int i = groupSize - toRemove; i < groupSize; i++) {
            removed[size_t(y + i)] = true;
            if (y + i < cursorRow) removedAboveCursor++;
        }
        removedCount += toRemove;
        y += groupSize - 1;
    }
    if (removedCount == 0) return;

    std::vector<std::unique_ptr<BufferLine>> kept;
    kept.reserve(size_t(count - removedCount));
    for (int i = 0; i < count; i++) {
        if (!removed[size_t(i)]) kept.push_back(lines.take(i));
    }
    lines.replaceAll(std::move(kept));

    // Rows removed above the cursor pull its text up: the screen follows it
    // while there is scrollback, then the cursor moves up.  Rows removed below
    // the cursor leave it where it is.
    const bool viewFollows = yDisp_ == yBase_;
    const int newCursorRow = cursorRow - removedAboveCursor;
    yBase_ = std::max(yBase_ - removedAboveCursor, 0);
    y_ = newCursorRow - yBase_;
    yDisp_ = viewFollows ? yBase_ : std::min(yDisp_, yBase_);
    while (lines.count() < yBase_ + newRows)
        lines.push(std::make_unique<BufferLine>(newCols, CharData::Null));
    savedY = std::max(savedY - removedCount, 0);
}

void Buffer::reflowNarrower(int oldCols, int newCols, int newRows) {
    CircularBufferLineList& lines = *lines_;
    const int count = lines.count();
    const int cursorRow = yBase_ + y_;

    struct Insertion {
        int after; // the original row the new rows follow
        std::vector<std::unique_ptr<BufferLine>> rows;
    };
    std::vector<Insertion> insertions; // from the bottom up
    int addedAbove = 0;
    int addedBelow = 0;

    for (int y = count - 1; y >= 0; y--) {
        BufferLine* line = &lines[y];
        if (!line->isWrapped && line->getTrimmedLength() <= newCols) continue;
        Group group{line};
        while (line->isWrapped && y > 0) {
            line = &lines[--y];
            group.insert(group.begin(), line);
        }
        const int groupSize = int(group.size());
        if (cursorRow >= y && cursorRow < y + groupSize) continue;

        const int lastLineLength = group.back()->getTrimmedLength();
        const std::vector<int> lengths = newLineLengths(group, oldCols, newCols);
        const int linesToAdd = int(lengths.size()) - groupSize;
        if (lengths.empty() || linesToAdd < 0) continue;

        std::vector<std::unique_ptr<BufferLine>> newRows;
        for (int i = 0; i < linesToAdd; i++) {
            newRows.push_back(getBlankLine(CharData::Null.attribute, true));
            group.push_back(newRows.back().get());
        }

        // Copy from the last cell backwards so that the move works in place.
        int destLine = int(lengths.size()) - 1;
        int destCol = lengths[size_t(destLine)];
        int srcLine = groupSize - 1;
        int srcCol = lastLineLength;
        while (srcLine >= 0 && destLine >= 0) {
            int cells = std::min(srcCol, destCol);
            group[size_t(destLine)]->copyFrom(*group[size_t(srcLine)], srcCol - cells, destCol - cells,
                                              cells);
            destCol -= cells;
            if (destCol == 0 && --destLine >= 0) destCol = lengths[size_t(destLine)];
            srcCol -= cells;
            if (srcCol == 0 && --srcLine >= 0)
                srcCol = wrappedTrimmedLength(group, srcLine, oldCols, groupSize);
        }
        for (size_t i = 0; i < group.size(); i++) {
            if (lengths[i] < newCols) group[i]->set(lengths[i], CharData::Null);
        }

        if (linesToAdd > 0) {
            (y > cursorRow ? addedBelow : addedAbove) += linesToAdd;
            insertions.push_back({y + groupSize - 1, std::move(newRows)});
        }
    }
    if (insertions.empty()) return;

    // Lay out old rows and new rows in one pass.
    std::vector<std::unique_ptr<BufferLine>> rows;
    rows.reserve(size_t(count + addedAbove + addedBelow));
    auto next = insertions.rbegin();
    for (int i = 0; i < count; i++) {
        rows.push_back(lines.take(i));
        for (; next != insertions.rend() && next->after == i; ++next) {
            for (auto& row : next->rows)
                rows.push_back(std::move(row));
        }
    }

    // Rows added above the cursor push its text down.  While there is no
    // scrollback the cursor moves down the screen and an empty row drops off
    // the bottom; otherwise the screen scrolls with the text.
    const bool viewFollows = yDisp_ == yBase_;
    int cursor = cursorRow + addedAbove; // index in `rows`
    int base = yBase_;
    int screenRow = y_;
    for (int i = 0; i < addedAbove; i++) {
        if (base == 0 && screenRow < newRows - 1 && int(rows.size()) - 1 > cursor &&
            isBlankRow(*rows.back())) {
            screenRow++;
            rows.pop_back();
        } else {
            base++;
        }
    }
    // Rows added below the cursor leave it on its text; the screen keeps its
    // bottom at the end of the ring by scrolling, as far as the cursor allows.
    int excess = int(rows.size()) - (base + newRows);
    if (excess > 0 && addedBelow > 0) {
        int shift = std::min(excess, cursor - base);
        base += shift;
        excess -= shift;
        for (; excess > 0 && int(rows.size()) - 1 > cursor; excess--)
            rows.pop_back();
    }
    // At capacity the oldest rows fall off the top.
    const int overflow = int(rows.size()) - lines.maxLength();
    if (overflow > 0) {
        rows.erase(rows.begin(), rows.begin() + overflow);
        linesTop += overflow;
        base -= overflow;
        cursor -= overflow;
    }
    base = std::clamp(base, 0, std::max(int(rows.size()) - newRows, 0));
    while (int(rows.size()) < base + newRows)
        rows.push_back(std::make_unique<BufferLine>(oldCols, CharData::Null));
    lines.replaceAll(std::move(rows));

    yBase_ = base;
    y_ = std::clamp(cursor - base, 0, newRows - 1);
    yDisp_ = viewFollows ? yBase_ : std::clamp(yDisp_, 0, yBase_);
    savedY = std::min(savedY + addedAbove + addedBelow, yBase_ + newRows - 1);
}

} // namespace grelmark
