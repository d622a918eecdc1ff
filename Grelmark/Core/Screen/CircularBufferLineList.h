#pragma once
// The ring of rows behind one screen buffer: screen rows and scrollback.
// Scrolling at capacity reuses the oldest row instead of moving the others.

#include "Grelmark/Core/Screen/BufferLine.h"

#include <functional>
#include <memory>
#include <vector>

namespace grelmark {

class CircularBufferLineList {
public:
    explicit CircularBufferLineList(int maxLength);

    // Logical row `index` (0 is the oldest).  An empty slot is filled with a
    // row from makeEmpty first.
    BufferLine& operator[](int index) {
        if (unsigned(index) < unsigned(slotCount_)) {
            if (BufferLine* line = slots_[size_t(slotOf(index))].get()) return *line;
        }
        return lineSlowPath(index);
    }
    // Logical row `index` when it is already made, else null; never
    // allocates.  The last row found is remembered until the ring changes:
    // the print path asks for the cursor row over and over.
    BufferLine* find(int index) {
        if (index == foundIndex_) return foundLine_;
        if (unsigned(index) >= unsigned(slotCount_)) return nullptr;
        BufferLine* line = slots_[size_t(slotOf(index))].get();
        if (line) {
            foundIndex_ = index;
            foundLine_ = line;
        }
        return line;
    }
    // Logical row `index` for readers: null while the row is not made yet
    // (it would be made empty); never allocates.
    const BufferLine* peek(int index) const {
        if (unsigned(index) >= unsigned(slotCount_)) return nullptr;
        return slots_[size_t(slotOf(index))].get();
    }
    const BufferLine* made(int index) const { return peek(index); }
    // Replaces logical row `index`.
    void set(int index, std::unique_ptr<BufferLine> line);

    int count() const { return count_; }
    // Rows exposed by growing the count are made on first read.
    void setCount(int count);
    int maxLength() const { return maxLength_; }
    // Re-lays the first min(count, maxLength) rows out from slot 0; rows past
    // the new length are dropped from the end.
    void setMaxLength(int maxLength);
    bool isFull() const { return count_ == maxLength_; }

    // Appends a row; at capacity the oldest row is dropped.
    void push(std::unique_ptr<BufferLine> line);
    // Removes and returns the newest row (nothing when empty).
    std::unique_ptr<BufferLine> pop();
    // At capacity only: the oldest row becomes the newest, every cell
    // `blank` (not wrapped, single width).  Anything else is a programming
    // error and stops the process.
    BufferLine& recycle(const CharData& blank);
    // Removes `deleteCount` rows at `start` and inserts `items` there; when
    // the result exceeds the capacity, the oldest rows fall off.
    void splice(int start, int deleteCount, std::vector<std::unique_ptr<BufferLine>> items);
    // Moves rows [start, start + count) by `offset`, overwriting the rows in
    // the way; moving past the end grows the ring (dropping the oldest rows at
    // capacity).  Vacated slots are refilled by makeEmpty when read.
    void shiftElements(int start, int count, int offset);
    // Drops the n oldest rows.
    void trimStart(int n);
    // Rotates rows [first, last] by `shift` places (positive: towards the
    // end); rows pushed past one end come back in at the other.  No row is
    // made, freed or reported, so scrolling a region costs pointer moves only.
    void rotate(int first, int last, int shift);
    // Moves logical row `index` out, leaving its slot empty; no callback runs.
    // For rebuilding the ring with replaceAll().
    std::unique_ptr<BufferLine> take(int index);
    // Replaces the whole content with `rows`; when there are more than
    // maxLength, the first ones are dropped.  No callback runs: the caller
    // recounts what it tracks.
    void replaceAll(std::vector<std::unique_ptr<BufferLine>> rows);

    // Makes the row for an empty slot.
    std::function<std::unique_ptr<BufferLine>()> makeEmpty;
    // A row left the ring (recycled, overwritten, trimmed or removed); the
    // argument says whether it carried images.
    std::function<void(bool hadImages)> onLineRecycled;
    // A row entered the ring; the argument says whether it carries images.
    std::function<void(bool hasImages)> onLinePushed;

private:
    [[gnu::cold, gnu::noinline]] BufferLine& appendInsteadOfRecycling(const CharData& blank);
    BufferLine& lineSlowPath(int index);
    // Every member that moves, adds or drops rows calls this first.
    void forgetFound() {
        foundIndex_ = -1;
        foundLine_ = nullptr;
    }
    int slotOf(int index) const {
        int slot = startIndex_ + index;
        return slot >= slotCount_ ? slot - slotCount_ : slot;
    }
    // Grows the slot array (lazily, up to maxLength) so that `rows` logical rows fit.
    void reserveRows(int rows);
    // Lays the logical rows out from slot 0 in an array of `slotCount` slots.
    void relayout(int slotCount);
    void dropRow(std::unique_ptr<BufferLine>& slot);
    void addedRow(const BufferLine& line);

    std::vector<std::unique_ptr<BufferLine>> slots_;
    int slotCount_ = 0; // slots_.size(), kept beside it for the lookups
    int startIndex_ = 0;
    int foundIndex_ = -1; // find()'s remembered row; -1 with null: none
    BufferLine* foundLine_ = nullptr;
    int count_ = 0;
    int maxLength_ = 0;
};

} // namespace grelmark
