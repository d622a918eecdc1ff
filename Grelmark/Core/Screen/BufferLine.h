#pragma once
// One row of the screen or the scrollback: a block of cells owned by the line,
// the wrap flag that joins it to the row above, and an identity and a change
// counter that the renderers use to skip rows they have already drawn.

#include "Grelmark/Core/Screen/CellFill.h"
#include "Grelmark/Core/Screen/CharData.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grelmark {

// A picture slice shown on a row; the picture type belongs to the image code.
struct ImageCell {
    std::shared_ptr<const void> image;
    std::optional<int> width;  // in cells
    std::optional<int> height; // in cells
};

class BufferLine {
public:
    enum class RenderLineMode : uint8_t { single, doubleWidth, doubledTop, doubledDown };

    bool isWrapped = false; // this row continues the row above it
    RenderLineMode renderMode = RenderLineMode::single;
    // Bumped by every change.  Each line starts in its own range of values so
    // that a new line at a freed line's address never matches a cached
    // (line, generation) pair of the old one.
    uint64_t generation = 0;
    CharData fillCharacter;
    std::unique_ptr<std::vector<ImageCell>> images; // null while the row has none

    // Unique to this line for the life of the process: a new line, a line
    // cleared (the scrollback ring reuses its oldest line that way) and a
    // line given another's cells by assignment each get an id never seen
    // before.  Caches keyed on (id, generation) cannot mistake a line for
    // another that once lived at the same address.
    uint64_t id() const { return id_; }

    explicit BufferLine(int cols, const CharData& fill = CharData::Null, bool isWrapped = false);
    BufferLine(const BufferLine& other);
    BufferLine& operator=(const BufferLine& other);
    BufferLine(BufferLine&& other) noexcept;
    BufferLine& operator=(BufferLine&& other) noexcept;
    ~BufferLine() = default;

    int count() const { return size_; }

    // Reading at or past the end reads the last cell.
    const CharData& operator[](int index) const {
        if (size_ == 0) return CharData::Null;
        return cells_[index < 0 ? 0 : index >= size_ ? size_ - 1 : index];
    }
    // Writing past the end writes the last cell and complains on stderr.
    void set(int index, const CharData& cell);

    // Direct access for the printing paths; call touch() after writing.
    CharData* data() { return cells_.get(); }
    const CharData* data() const { return cells_.get(); }
    void touch() { generation++; }

    void resize(int cols, const CharData& fill);
    int getTrimmedLength() const;
    bool hasContent(int index) const;
    bool hasAnyContent() const;
    int getWidth(int index) const { return (*this)[index].width; }

    // Copies `len` cells; source and destination may be the same line and overlap.
    void copyFrom(const BufferLine& src, int srcCol, int dstCol, int len);
    // Becomes a copy of `src`: cells and wrap flag.
    void copyFrom(const BufferLine& src);

    // Fills [start, min(end, count)).
    void replaceCells(int start, int end, const CharData& fill);
    void replaceCells(int start, int end, const cellfill::Quad& fill) {
        start = std::max(start, 0);
        end = std::min(end, size_);
        if (start >= end) return;
        fillCells(cells_.get() + start, end - start, fill);
        generation++;
    }
    // Shifts [pos, rightMargin] right by n, filling the opened cells; cells
    // pushed past rightMargin are lost.
    void insertCells(int pos, int n, int rightMargin, const CharData& fill);
    // Shifts [pos, rightMargin] left by n, filling the cells freed at rightMargin.
    void deleteCells(int pos, int n, int rightMargin, const CharData& fill);
    void fill(const CharData& cell);
    void fill(const CharData& cell, int atCol, int len);
    // Every cell becomes `blank`; images are dropped.
    void clear(const CharData& blank);

    // The text of [startCol, endCol) (endCol -1: the whole line).  Empty cells
    // read as spaces; without a provider, codes that are not valid scalars
    // (interned clusters among them) read as spaces too.
    std::string
    translateToString(bool trimRight = false, int startCol = 0, int endCol = -1,
                      bool skipNullCellsFollowingWide = false,
                      const std::function<std::string(const CharData&)>& characterProvider = {}) const;

    void attach(ImageCell image);
    bool hasImages() const { return images && !images->empty(); }

    std::vector<CharData> getData() const {
        return std::vector<CharData>(cells_.get(), cells_.get() + size_);
    }

private:
    // Cells are written before they are read, so blocks are allocated without
    // running the cells' constructors (CharData is trivially copyable).
    struct CellBlockDeleter {
        void operator()(CharData* cells) const { ::operator delete[](cells); }
    };
    using CellBlock = std::unique_ptr<CharData[], CellBlockDeleter>;
    static CellBlock allocate(int cols);

    // Makes room for `cols` cells, keeping the first min(size, cols) cells.
    void reallocate(int cols);

    static uint64_t newId();

    uint64_t id_;
    CellBlock cells_;
    int size_ = 0;
    int capacity_ = 0;
};

} // namespace grelmark
