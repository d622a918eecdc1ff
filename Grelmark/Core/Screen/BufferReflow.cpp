// Reflow of the normal screen when its width changes: wrapped groups of rows
// (a row and the rows that continue it) are re-cut to the new width.  The
// group holding the cursor is left alone, so that a line being edited keeps
// its layout until the shell redraws it.
//
// Re-cut rows are made at the new width and each old row is freed as soon as
// its cells have moved, so the memory in use stays close to the larger of the
// old and the new scrollback; rows that would fall off the top of the ring
// are only counted, never made.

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

// Appends the row lengths for the group's cells in the new width; a row
// stops one short rather than split a wide character.
void newLineLengths(const Group& group, int oldCols, int newCols, std::vector<int>& lengths) {
    const int groupSize = int(group.size());
    int cellsNeeded = 0;
    for (int i = 0; i < groupSize; i++)
        cellsNeeded += wrappedTrimmedLength(group, i, oldCols, groupSize);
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
}

// A row of the new width that takes over what belongs to the row, not to
// its cells: the wrap flag, the line mode, the fill and the pictures.
std::unique_ptr<BufferLine> rowReplacing(BufferLine* old, int cols, bool isWrapped) {
    auto row = std::make_unique<BufferLine>(cols, CharData::Null, isWrapped);
    if (old) {
        row->isWrapped = old->isWrapped;
        row->renderMode = old->renderMode;
        row->fillCharacter = old->fillCharacter;
        row->images = std::move(old->images);
    }
    return row;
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
    int removedCount = 0;
    int removedAboveCursor = 0;

    std::vector<std::unique_ptr<BufferLine>> kept;
    kept.reserve(size_t(count));
    Group group;
    std::vector<std::unique_ptr<BufferLine>> dest;
    auto keepAsIs = [&](int y) {
        std::unique_ptr<BufferLine> row = lines.take(y);
        if (row->count() < newCols) row->resize(newCols, CharData::Null);
        kept.push_back(std::move(row));
    };
    for (int y = 0; y < count; y++) {
        if (y + 1 >= count || !lines[y + 1].isWrapped) {
            keepAsIs(y);
            continue;
        }
        group.assign(1, &lines[y]);
        for (int i = y + 1; i < count && lines[i].isWrapped; i++)
            group.push_back(&lines[i]);
        const int groupSize = int(group.size());
        if (cursorRow >= y && cursorRow < y + groupSize) {
            for (int i = 0; i < groupSize; i++)
                keepAsIs(y + i);
            y += groupSize - 1;
            continue;
        }

        // Pull the cells of the later rows up into new rows of the new width;
        // rows past the last one written stay unmade.
        dest.clear();
        dest.resize(size_t(groupSize));
        auto destRow = [&](int i) -> BufferLine& {
            if (!dest[size_t(i)]) dest[size_t(i)] = rowReplacing(group[size_t(i)], newCols, i > 0);
            return *dest[size_t(i)];
        };
        int destLine = 0;
        int destCol = wrappedTrimmedLength(group, 0, oldCols, groupSize);
        destRow(0).copyFrom(*group[0], 0, 0, destCol);
        int srcLine = 1;
        int srcCol = 0;
        while (srcLine < groupSize && destLine < groupSize) {
            int srcLength = wrappedTrimmedLength(group, srcLine, oldCols, groupSize);
            int cells = std::min(srcLength - srcCol, newCols - destCol);
            destRow(destLine).copyFrom(*group[size_t(srcLine)], srcCol, destCol, cells);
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
                destRow(destLine - 1).getWidth(newCols - 1) == 2) {
                destRow(destLine).copyFrom(destRow(destLine - 1), newCols - 1, destCol++, 1);
                destRow(destLine - 1).set(newCols - 1, CharData::Null);
            }
        }
        destLine = std::min(destLine, groupSize - 1);

        int keep = groupSize;
        while (keep > 1 && (keep - 1 > destLine || !dest[size_t(keep) - 1] ||
                            dest[size_t(keep) - 1]->getTrimmedLength() == 0))
            keep--;
        for (int i = 0; i < groupSize; i++) {
            std::unique_ptr<BufferLine> old = lines.take(y + i);
            if (i < keep) {
                kept.push_back(dest[size_t(i)] ? std::move(dest[size_t(i)])
                                               : rowReplacing(old.get(), newCols, i > 0));
            } else if (y + i < cursorRow) {
                removedAboveCursor++;
            }
        }
        removedCount += groupSize - keep;
        y += groupSize - 1;
    }
    lines.replaceAll(std::move(kept));
    if (removedCount == 0) return;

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

    // First only plan: which groups are re-cut and into how many rows.
    struct Plan {
        int first;       // the group's first row
        int groupSize;   // its rows now
        size_t lengths;  // where its new row lengths start in `lengths`
        int newRowCount; // its rows in the new width
    };
    std::vector<Plan> plans; // from the bottom up
    std::vector<int> lengths;
    int addedAbove = 0;
    int addedBelow = 0;
    Group group;
    for (int y = count - 1; y >= 0; y--) {
        BufferLine* line = &lines[y];
        if (!line->isWrapped && line->getTrimmedLength() <= newCols) continue;
        group.assign(1, line);
        while (line->isWrapped && y > 0) {
            line = &lines[--y];
            group.insert(group.begin(), line);
        }
        const int groupSize = int(group.size());
        if (cursorRow >= y && cursorRow < y + groupSize) continue;

        const size_t start = lengths.size();
        newLineLengths(group, oldCols, newCols, lengths);
        const int newRowCount = int(lengths.size() - start);
        const int linesToAdd = newRowCount - groupSize;
        if (newRowCount == 0 || linesToAdd < 0) {
            lengths.resize(start);
            continue;
        }
        (y > cursorRow ? addedBelow : addedAbove) += linesToAdd;
        plans.push_back({y, groupSize, start, newRowCount});
    }
    if (plans.empty()) return;

    // The new layout, still without making a row: the old rows with each
    // planned group's extra rows after it.  `tail` walks it from the end for
    // the rows that the cursor rules below drop there.
    const int laidOut = count + addedAbove + addedBelow;
    int droppedAtEnd = 0;
    struct {
        int row;       // the old row at the end of what is left
        int extraRows; // rows of a re-cut group still after it
    } tail{count - 1, 0};
    auto planAfter = [&](int row) -> const Plan* {
        // Plans are sorted from the bottom up; few lookups, from the end.
        for (const Plan& plan : plans) {
            if (plan.first + plan.groupSize - 1 == row) return &plan;
            if (plan.first + plan.groupSize - 1 < row) break;
        }
        return nullptr;
    };
    if (const Plan* plan = planAfter(tail.row)) tail.extraRows = plan->newRowCount - plan->groupSize;
    auto dropLast = [&] {
        droppedAtEnd++;
        if (tail.extraRows > 0) {
            tail.extraRows--;
            return;
        }
        tail.row--;
        if (const Plan* plan = planAfter(tail.row)) tail.extraRows = plan->newRowCount - plan->groupSize;
    };
    auto lastIsBlank = [&] { return tail.extraRows == 0 && tail.row >= 0 && isBlankRow(lines[tail.row]); };

    // Rows added above the cursor push its text down.  While there is no
    // scrollback the cursor moves down the screen and an empty row drops off
    // the bottom; otherwise the screen scrolls with the text.
    const bool viewFollows = yDisp_ == yBase_;
    int cursor = cursorRow + addedAbove; // index in the new layout
    int base = yBase_;
    int screenRow = y_;
    for (int i = 0; i < addedAbove; i++) {
        if (base == 0 && screenRow < newRows - 1 && laidOut - droppedAtEnd - 1 > cursor && lastIsBlank()) {
            screenRow++;
            dropLast();
        } else {
            base++;
        }
    }
    // Rows added below the cursor leave it on its text; the screen keeps its
    // bottom at the end of the ring by scrolling, as far as the cursor allows.
    int excess = laidOut - droppedAtEnd - (base + newRows);
    if (excess > 0 && addedBelow > 0) {
        int shift = std::min(excess, cursor - base);
        base += shift;
        excess -= shift;
        for (; excess > 0 && laidOut - droppedAtEnd - 1 > cursor; excess--)
            dropLast();
    }
    // At capacity the oldest rows fall off the top: they are never made.
    const int droppedAtStart = std::max(laidOut - droppedAtEnd - lines.maxLength(), 0);
    if (droppedAtStart > 0) {
        linesTop += droppedAtStart;
        base -= droppedAtStart;
        cursor -= droppedAtStart;
    }
    const int end = laidOut - droppedAtEnd;

    // Now make the layout, freeing each old row once its cells have moved.
    std::vector<std::unique_ptr<BufferLine>> rows;
    rows.reserve(size_t(end - droppedAtStart));
    int at = 0; // index in the new layout
    auto next = plans.rbegin();
    for (int y = 0; y < count && at < end; y++) {
        if (next == plans.rend() || next->first != y) {
            std::unique_ptr<BufferLine> row = lines.take(y);
            if (at >= droppedAtStart) {
                if (row->count() > newCols) row->resize(newCols, CharData::Null);
                rows.push_back(std::move(row));
            }
            at++;
            continue;
        }
        const Plan& plan = *next++;
        const int groupEnd = at + plan.newRowCount;
        if (groupEnd > droppedAtStart) {
            group.clear();
            for (int i = 0; i < plan.groupSize; i++)
                group.push_back(&lines[y + i]);
            int srcLine = 0;
            int srcCol = 0;
            int srcLength = wrappedTrimmedLength(group, 0, oldCols, plan.groupSize);
            for (int i = 0; i < plan.newRowCount; i++, at++) {
                const int length = lengths[plan.lengths + size_t(i)];
                std::unique_ptr<BufferLine> row;
                if (at >= droppedAtStart && at < end)
                    row = rowReplacing(i < plan.groupSize ? group[size_t(i)] : nullptr, newCols, true);
                for (int col = 0; col < length;) {
                    const int cells = std::min(length - col, srcLength - srcCol);
                    if (row) row->copyFrom(*group[size_t(srcLine)], srcCol, col, cells);
                    col += cells;
                    srcCol += cells;
                    if (srcCol == srcLength && srcLine + 1 < plan.groupSize) {
                        srcLine++;
                        srcCol = 0;
                        srcLength = wrappedTrimmedLength(group, srcLine, oldCols, plan.groupSize);
                    } else if (cells == 0) {
                        break;
                    }
                }
                if (row) rows.push_back(std::move(row));
            }
        } else {
            at = groupEnd;
        }
        for (int i = 0; i < plan.groupSize; i++)
            lines.take(y + i);
        y += plan.groupSize - 1;
    }

    base = std::clamp(base, 0, std::max(int(rows.size()) - newRows, 0));
    while (int(rows.size()) < base + newRows)
        rows.push_back(std::make_unique<BufferLine>(newCols, CharData::Null));
    lines.replaceAll(std::move(rows));

    yBase_ = base;
    y_ = std::clamp(cursor - base, 0, newRows - 1);
    yDisp_ = viewFollows ? yBase_ : std::clamp(yDisp_, 0, yBase_);
    savedY = std::min(savedY + addedAbove + addedBelow, yBase_ + newRows - 1);
}

} // namespace grelmark
