/*
 * Implements a terminal row as a raw block of CharData with a separate size and capacity, so a
 * resize can keep the block and cells can move with memmove. Methods that change cells bump
 * generation, and construction, assignment and clear take fresh ids from a process-wide counter,
 * so callers can cache work per (id, generation). Reads clamp their index to the row. A width-2
 * cell may be followed by an empty zero-width cell, which translateToString can skip.
 */
#include "Grelmark/Core/Screen/BufferLine.h"

#include "Grelmark/Core/Screen/CellFill.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

namespace grelmark {

static_assert(std::is_trivially_copyable_v<CharData>, "cells are moved with memmove");

namespace {

uint64_t firstGeneration() {
    static std::atomic<uint64_t> nextLine{0};
    // Shifting a per-process line counter left by 32 gives each line its own starting range: the
    // third line made starts at 2 << 32, leaving 2^32 bumps before it could reach the next line's
    // range.
    return nextLine.fetch_add(1, std::memory_order_relaxed) << 32;
}

} // namespace

uint64_t BufferLine::newId() {
    static std::atomic<uint64_t> next{1};
    // Starts at 1, so no line ever gets id 0.
    return next.fetch_add(1, std::memory_order_relaxed);
}

BufferLine::BufferLine(int cols, const CharData& fill, bool wrapped)
    : isWrapped(wrapped), generation(firstGeneration()), fillCharacter(fill), id_(newId()) {
    // A negative width becomes an empty row; allocate still reserves one cell.
    cols = std::max(cols, 0);
    cells_ = allocate(cols);
    size_ = capacity_ = cols;
    fillCells(cells_.get(), cols, fill);
}

BufferLine::BufferLine(const BufferLine& other)
    : isWrapped(other.isWrapped), renderMode(other.renderMode), generation(firstGeneration()),
      fillCharacter(other.fillCharacter), id_(newId()) {
    // The copy gets its own id and generation range, and a block as large as the source's cells,
    // not its capacity. The image list is copied, and its pictures are shared through their
    // shared_ptr.
    cells_ = allocate(other.size_);
    size_ = capacity_ = other.size_;
    std::copy_n(other.cells_.get(), size_, cells_.get());
    if (other.images) images = std::make_unique<std::vector<ImageCell>>(*other.images);
}

BufferLine& BufferLine::operator=(const BufferLine& other) {
    if (this == &other) return *this;
    // Copy, then move: the moved-in line gets yet another fresh id from the move assignment.
    BufferLine copy(other);
    *this = std::move(copy);
    return *this;
}

// This line keeps the source's id and generation unchanged. The source is left with no block, size
// and capacity 0, and a new id.
BufferLine::BufferLine(BufferLine&& other) noexcept
    : isWrapped(other.isWrapped), renderMode(other.renderMode), generation(other.generation),
      fillCharacter(other.fillCharacter), images(std::move(other.images)),
      id_(std::exchange(other.id_, newId())), cells_(std::move(other.cells_)),
      size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)) {}

BufferLine& BufferLine::operator=(BufferLine&& other) noexcept {
    if (this == &other) return *this;
    isWrapped = other.isWrapped;
    renderMode = other.renderMode;
    // Going past both counters makes the new generation differ from any value cached for either
    // line's old content: 5 and 9 give 10.
    generation = std::max(generation, other.generation) + 1;
    id_ = newId();
    // The emptied source gets a new id, so it is not mistaken for the line whose cells it held.
    other.id_ = newId();
    fillCharacter = other.fillCharacter;
    images = std::move(other.images);
    cells_ = std::move(other.cells_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

void BufferLine::set(int index, const CharData& cell) {
    if (size_ == 0) return;
    // Writes outside the row land on its nearest cell, as reads do.
    if (index < 0 || index >= size_) index = index < 0 ? 0 : size_ - 1;
    cells_[index] = cell;
    generation++;
}

BufferLine::CellBlock BufferLine::allocate(int cols) {
    // Raw storage, with no constructors run. At least one cell is reserved so a zero-width row
    // still has a block, and CellBlockDeleter releases it with the matching operator delete[].
    return CellBlock(static_cast<CharData*>(::operator new[](size_t(std::max(cols, 1)) * sizeof(CharData))));
}

void BufferLine::reallocate(int cols) {
    auto block = allocate(cols);
    // Only the live cells are copied; capacity becomes exactly cols, with no slack.
    std::copy_n(cells_.get(), std::min(size_, cols), block.get());
    cells_ = std::move(block);
    capacity_ = cols;
}

void BufferLine::resize(int cols, const CharData& fill) {
    cols = std::max(cols, 0);
    if (cols == size_) return;
    // With capacity 200, shrinking to 80 (below 100) reallocates, while shrinking to 120 keeps the
    // block and only lowers size_.
    if (cols > capacity_) {
        reallocate(cols);
    } else if (cols < capacity_ / 2) {
        // Give back memory after a large shrink: scrollback can hold many rows.
        reallocate(cols);
    }
    // Cells past the old size may hold stale data in a kept block, so they are filled.
    if (cols > size_) fillCells(cells_.get() + size_, cols - size_, fill);
    size_ = cols;
    generation++;
}

int BufferLine::getTrimmedLength() const {
    for (int i = size_ - 1; i >= 0; i--) {
        // A trailing wide character counts with its width: a code at column 5 of width 2 gives 7.
        // Cells with code 0 count as empty even if styled.
        if (cells_[i].code != 0) return i + cells_[i].width;
    }
    return 0;
}

bool BufferLine::hasContent(int index) const {
    const CharData& cell = (*this)[index];
    // A cell with no character still counts when its rendition differs from a default cell's.
    return cell.code != 0 || !cell.sameRendition(CharData{});
}

bool BufferLine::hasAnyContent() const {
    for (int i = 0; i < size_; i++) {
        if (hasContent(i)) return true;
    }
    return false;
}

void BufferLine::copyFrom(const BufferLine& src, int srcCol, int dstCol, int len) {
    if (srcCol < 0 || dstCol < 0) return;
    // Clipped to both rows: with 80 columns, dstCol 78 and len 5 copy 2 cells. memmove keeps
    // overlapping ranges on the same line correct.
    len = std::min({len, src.size_ - srcCol, size_ - dstCol});
    if (len <= 0) return;
    std::memmove(static_cast<void*>(cells_.get() + dstCol), src.cells_.get() + srcCol,
                 size_t(len) * sizeof(CharData));
    generation++;
}

void BufferLine::copyFrom(const BufferLine& src) {
    if (this == &src) return;
    // The block is reused when big enough; fillCharacter, images, renderMode and id stay as they
    // were.
    if (capacity_ < src.size_) {
        cells_ = allocate(src.size_);
        capacity_ = src.size_;
    }
    std::copy_n(src.cells_.get(), src.size_, cells_.get());
    size_ = src.size_;
    isWrapped = src.isWrapped;
    generation++;
}

void BufferLine::replaceCells(int start, int end, const CharData& fill) {
    start = std::max(start, 0);
    end = std::min(end, size_);
    if (start >= end) return;
    fillCells(cells_.get() + start, end - start, fill);
    generation++;
}

void BufferLine::insertCells(int pos, int n, int rightMargin, const CharData& fill) {
    rightMargin = std::min(rightMargin, size_ - 1);
    if (rightMargin < 0 || n <= 0) return;
    // pos is taken modulo the margin span, so negative positions count back from the margin: with
    // rightMargin 79, pos -1 becomes 79.
    pos = ((pos % (rightMargin + 1)) + rightMargin + 1) % (rightMargin + 1);
    const int room = rightMargin - pos + 1;
    CharData* cells = cells_.get();
    if (n < room) {
        // With pos 10, n 3 and rightMargin 79, room is 70: cells 10..76 move to 13..79, old 77..79
        // are lost and 10..12 are filled. When n is at least room, pos through the margin is only
        // filled.
        std::memmove(static_cast<void*>(cells + pos + n), cells + pos, size_t(room - n) * sizeof(CharData));
        fillCells(cells + pos, n, fill);
    } else {
        fillCells(cells + pos, room, fill);
    }
    generation++;
}

void BufferLine::deleteCells(int pos, int n, int rightMargin, const CharData& fill) {
    rightMargin = std::min(rightMargin, size_ - 1);
    // Unlike insertCells, pos is clamped rather than wrapped; a pos past the margin changes
    // nothing.
    pos = std::max(pos, 0);
    if (pos > rightMargin || n <= 0) return;
    const int room = rightMargin - pos + 1;
    CharData* cells = cells_.get();
    if (n < room) {
        // With pos 10, n 3 and rightMargin 79, cells 13..79 move to 10..76 and 77..79 are filled;
        // cells past the margin stay.
        std::memmove(static_cast<void*>(cells + pos), cells + pos + n, size_t(room - n) * sizeof(CharData));
        fillCells(cells + rightMargin + 1 - n, n, fill);
    } else {
        fillCells(cells + pos, room, fill);
    }
    generation++;
}

void BufferLine::fill(const CharData& cell) {
    fillCells(cells_.get(), size_, cell);
    generation++;
}

void BufferLine::fill(const CharData& cell, int atCol, int len) {
    replaceCells(atCol, atCol + len, cell);
}

void BufferLine::clear(const CharData& blank) {
    fillCells(cells_.get(), size_, blank);
    images.reset();
    generation++;
    // A new id makes caches treat the cleared line as a different line, not a later state of this
    // one.
    id_ = newId();
}

std::string
BufferLine::translateToString(bool trimRight, int startCol, int endCol, bool skipNullCellsFollowingWide,
                              const std::function<std::string(const CharData&)>& characterProvider) const {
    int end = endCol < 0 ? size_ : std::min(endCol, size_);
    if (trimRight) end = std::min(end, getTrimmedLength());
    std::string text;
    for (int i = std::max(startCol, 0); i < end; i++) {
        const CharData& cell = cells_[i];
        // A zero-code, zero-width cell right after a width-2 cell is the second half of a wide
        // character; skipping it avoids an extra space.
        if (skipNullCellsFollowingWide && cell.code == 0 && cell.width == 0 && i > 0 &&
            cells_[i - 1].width == 2)
            continue;
        if (cell.code == 0) {
            text += ' ';
        } else if (characterProvider) {
            text += characterProvider(cell);
        } else {
            appendUtf8(text, isValidScalar(cell.code) ? char32_t(cell.code) : U' ');
        }
    }
    return text;
}

void BufferLine::attach(ImageCell image) {
    // The list is made on first use, so a row without pictures holds only a null pointer.
    if (!images) images = std::make_unique<std::vector<ImageCell>>();
    images->push_back(std::move(image));
    generation++;
}

} // namespace grelmark
