/*
 * Keeps a screen's rows as unique_ptr slots in a ring: startIndex_ is the slot of logical row 0,
 * and slotOf wraps once past slotCount_. The slot array grows lazily up to maxLength_, and
 * resizing re-lays the rows out from slot 0. Rows entering or leaving through most members are
 * reported with their image flag; rotate, take and replaceAll move rows silently.
 */
#include "Grelmark/Core/Screen/CircularBufferLineList.h"

#include <algorithm>
#include <cassert>

namespace grelmark {

namespace {

// Slots are allocated as rows arrive, so a huge scrollback costs nothing until used.
constexpr int initialSlots = 64;

} // namespace

// At least one row, so the modulo in lineSlowPath never divides by zero.
CircularBufferLineList::CircularBufferLineList(int maxLength) : maxLength_(std::max(maxLength, 1)) {}

BufferLine& CircularBufferLineList::lineSlowPath(int index) {
    forgetFound();
    // Out-of-range indices wrap modulo the capacity: with maxLength_ 100, -1 reads row 99 and 250
    // reads row 50. A row past count_ is made, but count_ does not change.
    if (index < 0 || index >= maxLength_) index = ((index % maxLength_) + maxLength_) % maxLength_;
    if (index >= int(slots_.size())) reserveRows(index + 1);
    std::unique_ptr<BufferLine>& slot = slots_[slotOf(index)];
    if (!slot) slot = makeEmpty ? makeEmpty() : std::make_unique<BufferLine>(0);
    return *slot;
}

void CircularBufferLineList::set(int index, std::unique_ptr<BufferLine> line) {
    forgetFound();
    if (index < 0 || index >= count_) return;
    std::unique_ptr<BufferLine>& slot = slots_[slotOf(index)];
    // The old row is reported as leaving before the new one is reported as entering; a null line
    // leaves the slot to be made on the next read.
    dropRow(slot);
    slot = std::move(line);
    if (slot) addedRow(*slot);
}

void CircularBufferLineList::setCount(int count) {
    forgetFound();
    count = std::clamp(count, 0, maxLength_);
    // Shrinking frees and reports the rows past the new count; growing only reserves slots.
    if (count < count_) {
        for (int i = count; i < count_; i++)
            dropRow(slots_[slotOf(i)]);
    } else {
        reserveRows(count);
    }
    count_ = count;
}

void CircularBufferLineList::setMaxLength(int maxLength) {
    forgetFound();
    maxLength = std::max(maxLength, 1);
    if (maxLength == maxLength_) return;
    maxLength_ = maxLength;
    // Example: count 500 in 512 slots with a new maximum of 300 calls relayout(300), which keeps
    // rows 0-299 and drops the 200 newest.
    relayout(std::min(maxLength, std::max(count_, int(slots_.size()))));
}

void CircularBufferLineList::reserveRows(int rows) {
    if (rows <= int(slots_.size())) return;
    // The 64-bit math means doubling a large array cannot overflow. Example: 64 slots and a
    // request for 65 rows gives 128, then capped at maxLength_.
    int64_t grown = std::max<int64_t>({rows, int64_t(slots_.size()) * 2, initialSlots});
    relayout(int(std::min<int64_t>(grown, maxLength_)));
}

void CircularBufferLineList::relayout(int slotCount) {
    std::vector<std::unique_ptr<BufferLine>> slots(size_t(std::max(slotCount, 0)));
    const int kept = std::min(count_, slotCount);
    for (int i = 0; i < kept; i++)
        slots[i] = std::move(slots_[slotOf(i)]);
    for (int i = kept; i < count_; i++)
        dropRow(slots_[slotOf(i)]);
    slots_ = std::move(slots);
    slotCount_ = int(slots_.size());
    startIndex_ = 0;
    count_ = kept;
}

void CircularBufferLineList::dropRow(std::unique_ptr<BufferLine>& slot) {
    if (!slot) return;
    bool hadImages = slot->hasImages();
    slot.reset();
    if (onLineRecycled) onLineRecycled(hadImages);
}

void CircularBufferLineList::addedRow(const BufferLine& line) {
    if (onLinePushed) onLinePushed(line.hasImages());
}

void CircularBufferLineList::push(std::unique_ptr<BufferLine> line) {
    forgetFound();
    std::unique_ptr<BufferLine>* slot;
    if (count_ < maxLength_) {
        reserveRows(count_ + 1);
        slot = &slots_[slotOf(count_)];
        count_++;
    } else {
        // At capacity the oldest slot becomes the newest row; dropRow below reports the row it
        // held.
        slot = &slots_[startIndex_];
        startIndex_ = slotOf(1);
    }
    dropRow(*slot);
    *slot = std::move(line);
    if (*slot) addedRow(**slot);
}

std::unique_ptr<BufferLine> CircularBufferLineList::pop() {
    forgetFound();
    if (count_ == 0) return nullptr;
    // The emptied slot now lies past count_; the returned row is reported as leaving even though
    // the caller keeps it.
    std::unique_ptr<BufferLine> line = std::move(slots_[slotOf(count_ - 1)]);
    count_--;
    if (line && onLineRecycled) onLineRecycled(line->hasImages());
    return line;
}

BufferLine& CircularBufferLineList::recycle(const CharData& blank) {
    forgetFound();
    if (!isFull()) [[unlikely]]
        return appendInsteadOfRecycling(blank);
    std::unique_ptr<BufferLine>& slot = slots_[startIndex_];
    // Advancing the start turns the oldest row into the newest without moving any pointer. The row
    // object is reused and cleared, and only onLineRecycled runs.
    startIndex_ = slotOf(1);
    if (!slot) slot = makeEmpty ? makeEmpty() : std::make_unique<BufferLine>(0);
    bool hadImages = slot->hasImages();
    slot->clear(blank);
    slot->isWrapped = false;
    // A double-width row must not hand its mode down to the new bottom row.
    slot->renderMode = BufferLine::RenderLineMode::single;
    if (onLineRecycled) onLineRecycled(hadImages);
    return *slot;
}

// Only a full ring recycles; a ring with room gets a new row at the end.
BufferLine& CircularBufferLineList::appendInsteadOfRecycling(const CharData& blank) {
    // With assertions compiled out, the ring instead grows by one row, cleared to `blank`.
    assert(!"CircularBufferLineList::recycle on a ring that is not full");
    push(makeEmpty ? makeEmpty() : std::make_unique<BufferLine>(0));
    BufferLine& row = (*this)[count_ - 1];
    row.clear(blank);
    return row;
}

void CircularBufferLineList::splice(int start, int deleteCount,
                                    std::vector<std::unique_ptr<BufferLine>> items) {
    forgetFound();
    start = std::clamp(start, 0, count_);
    deleteCount = std::clamp(deleteCount, 0, count_ - start);
    if (deleteCount > 0) {
        for (int i = start; i < start + deleteCount; i++)
            dropRow(slots_[slotOf(i)]);
        for (int i = start; i < count_ - deleteCount; i++)
            slots_[slotOf(i)] = std::move(slots_[slotOf(i + deleteCount)]);
        count_ -= deleteCount;
    }
    if (items.empty()) return;

    // The oldest rows of the combined list fall off when it exceeds the capacity.
    int over = count_ + int(items.size()) - maxLength_;
    if (over > 0) {
        // Rows before the insertion point are trimmed first, then the leading items. Example:
        // capacity 10, 10 rows, 3 items at 1: one row is trimmed, start becomes 0, and the first 2
        // items are discarded.
        int fromRows = std::min(over, start);
        trimStart(fromRows);
        start -= fromRows;
        over -= fromRows;
        if (over > 0)
            items.erase(items.begin(), items.begin() + std::min<size_t>(size_t(over), items.size()));
    }
    const int k = int(items.size());
    reserveRows(count_ + k);
    // Moving the tail from its last row backwards opens a gap of k slots without overwriting a row
    // not yet moved.
    for (int i = count_ - 1; i >= start; i--)
        slots_[slotOf(i + k)] = std::move(slots_[slotOf(i)]);
    for (int j = 0; j < k; j++) {
        slots_[slotOf(start + j)] = std::move(items[j]);
        if (slots_[slotOf(start + j)]) addedRow(*slots_[slotOf(start + j)]);
    }
    count_ += k;
}

void CircularBufferLineList::shiftElements(int start, int count, int offset) {
    forgetFound();
    if (count <= 0 || offset == 0) return;
    // Shifts that start outside the ring or would move rows before its
    // first row are refused.
    if (start < 0 || start >= count_ || start + offset < 0) return;
    count = std::min(count, count_ - start);
    if (offset > 0) {
        // Example: capacity 10, 10 rows, moving rows 8-9 by 3: over is 3, so the three oldest rows
        // are trimmed. The rows become 5-6 and land at 8-9, and count_ stays 10.
        int over = start + count + offset - maxLength_;
        if (over > 0) {
            trimStart(std::min(over, count_));
            start -= over;
            if (start < 0) {
                count += start;
                start = 0;
            }
            if (count <= 0) return;
        }
        const int newCount = std::max(count_, start + count + offset);
        reserveRows(newCount);
        // This loop runs back to front so an overlapping target never overwrites a row that still
        // has to move; the loop below runs front to back for the same reason.
        for (int i = count - 1; i >= 0; i--) {
            std::unique_ptr<BufferLine>& target = slots_[slotOf(start + i + offset)];
            dropRow(target);
            target = std::move(slots_[slotOf(start + i)]);
        }
        count_ = newCount;
    } else {
        for (int i = 0; i < count; i++) {
            std::unique_ptr<BufferLine>& target = slots_[slotOf(start + i + offset)];
            dropRow(target);
            target = std::move(slots_[slotOf(start + i)]);
        }
    }
}

void CircularBufferLineList::trimStart(int n) {
    forgetFound();
    n = std::clamp(n, 0, count_);
    if (n == 0) return;
    for (int i = 0; i < n; i++)
        dropRow(slots_[slotOf(i)]);
    startIndex_ = slotOf(n) % int(slots_.size());
    count_ -= n;
}

void CircularBufferLineList::rotate(int first, int last, int shift) {
    forgetFound();
    first = std::max(first, 0);
    last = std::min(last, count_ - 1);
    const int length = last - first + 1;
    if (length < 2) return;
    // The shift is normalised to 0..length-1: with length 5, a shift of -1 becomes 4, which moves
    // each row one place towards the start.
    shift %= length;
    if (shift < 0) shift += length;
    if (shift == 0) return;
    const int start = slotOf(first);
    if (start + length <= int(slots_.size())) {
        // The usual case: the rows lie in one stretch of the slot array.
        // Scrolling by one row is the hot case; swapping neighbours only
        // moves pointers, with none of the checks of a move-assignment.
        auto* rows = slots_.data() + start;
        // Swapping forward carries the first row to the end (shift length-1); the next branch
        // carries the last row to the front (shift 1).
        if (shift == length - 1) {
            for (int i = 0; i + 1 < length; ++i)
                rows[i].swap(rows[i + 1]);
        } else if (shift == 1) {
            for (int i = length - 1; i > 0; --i)
                rows[i].swap(rows[i - 1]);
        } else {
            // The row at length-shift becomes the first: with length 5 and shift 2, a b c d e
            // becomes d e a b c.
            std::rotate(rows, rows + (length - shift), rows + length);
        }
        return;
    }
    auto slot = [&](int i) -> std::unique_ptr<BufferLine>& { return slots_[slotOf(first + i)]; };
    auto reverse = [&](int from, int to) {
        for (; from < to; ++from, --to)
            std::swap(slot(from), slot(to));
    };
    if (shift == 1) {
        std::unique_ptr<BufferLine> lastRow = std::move(slot(length - 1));
        for (int i = length - 1; i > 0; --i)
            slot(i) = std::move(slot(i - 1));
        slot(0) = std::move(lastRow);
    } else if (shift == length - 1) {
        std::unique_ptr<BufferLine> firstRow = std::move(slot(0));
        for (int i = 0; i < length - 1; ++i)
            slot(i) = std::move(slot(i + 1));
        slot(length - 1) = std::move(firstRow);
    } else {
        // The range wraps past the end of the slot array, so three reversals through slotOf rotate
        // towards the end: a b c d e with shift 2 becomes e d c b a, then d e c b a, then d e a b
        // c.
        reverse(0, length - 1);
        reverse(0, shift - 1);
        reverse(shift, length - 1);
    }
}

std::unique_ptr<BufferLine> CircularBufferLineList::take(int index) {
    forgetFound();
    if (index < 0 || index >= count_) return nullptr;
    return std::move(slots_[slotOf(index)]);
}

void CircularBufferLineList::replaceAll(std::vector<std::unique_ptr<BufferLine>> rows) {
    forgetFound();
    const int dropped = std::max(0, int(rows.size()) - maxLength_);
    const int kept = int(rows.size()) - dropped;
    // At least 64 slots and at most maxLength_: with capacity 1000, 10 rows get 64 slots and 200
    // rows get 200.
    std::vector<std::unique_ptr<BufferLine>> slots(
        size_t(std::min(maxLength_, std::max(kept, initialSlots))));
    for (int i = 0; i < kept; i++)
        slots[i] = std::move(rows[size_t(dropped + i)]);
    slots_ = std::move(slots);
    slotCount_ = int(slots_.size());
    startIndex_ = 0;
    count_ = kept;
}

} // namespace grelmark
