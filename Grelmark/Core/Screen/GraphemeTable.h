#pragma once
// The clusters of more than one scalar that cells carry, numbered from
// CharData::firstGraphemeCode on.  A cluster is found by the code of its
// first part and the scalar that follows (a mark joins "a" or "a+mark1"), so
// printing never builds or hashes the scalars themselves.  The table holds at
// most `capacity` clusters; when it is full it asks its owner which codes
// cells still carry and reuses the others, so a long session of combining
// text keeps its marks.

#include "Grelmark/Core/Screen/CharData.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace grelmark {

class GraphemeTable {
public:
    static constexpr size_t capacity = size_t(1) << 16;
    static constexpr size_t maxClusterLength = 32;

    // One bit per table index; the owner sets the bits of the codes in use.
    class Marks {
    public:
        void mark(int32_t code) {
            const uint32_t index = uint32_t(code - CharData::firstGraphemeCode);
            if (code >= CharData::firstGraphemeCode && index < capacity)
                bits_[index >> 6] |= uint64_t(1) << (index & 63);
        }
        bool marked(uint32_t index) const { return (bits_[index >> 6] >> (index & 63)) & 1; }

    private:
        std::vector<uint64_t> bits_ = std::vector<uint64_t>(capacity / 64);
    };
    using MarkInUse = std::function<void(Marks&)>;

    GraphemeTable();

    // Called (rarely: when the table is full) to learn which codes cells carry.
    void setMarkInUse(MarkInUse markInUse) { markInUse_ = std::move(markInUse); }

    // The code of the cluster of `parent` (a scalar or a table code) followed
    // by `next`; 0 when the table is full even after reclaiming, or when the
    // result would be longer than maxClusterLength.
    int32_t join(int32_t parent, char32_t next) {
        const uint64_t key = keyOf(parent, next);
        for (uint32_t slot = slotOf(key);; slot = (slot + 1) & slotMask_) {
            const Slot& s = slots_[slot];
            if (s.key == key) return CharData::firstGraphemeCode + int32_t(s.index);
            if (s.key == 0) return add(parent, next, key);
        }
    }

    // The code of a whole cluster: a lone scalar stands for itself; 0 for an
    // empty cluster or when the table is full.
    int32_t intern(std::u32string_view cluster);

    // The scalars of a cell code; `scratch` holds a lone scalar (a space for
    // an invalid one or a free table code).
    std::u32string_view cluster(int32_t code, char32_t& scratch) const {
        if (code >= CharData::firstGraphemeCode) {
            const size_t index = size_t(code - CharData::firstGraphemeCode);
            if (index < entries_.size() && entries_[index].live) return entries_[index].scalars;
            scratch = U' ';
        } else {
            scratch = isValidScalar(code) ? char32_t(code) : U' ';
        }
        return std::u32string_view(&scratch, 1);
    }

    // Number of clusters in the table.
    size_t size() const { return size_; }
    // Number of times the table was full and reclaimed unused codes.
    size_t reclaimCount() const { return reclaimCount_; }

private:
    struct Slot {
        uint64_t key = 0; // 0: empty
        uint32_t index = 0;
    };
    struct Entry {
        uint64_t key = 0; // the index key, 0 while free or no longer findable
        std::u32string scalars;
        bool live = false;
    };
    // The index starts small and doubles to stay at most half full.
    static constexpr size_t firstSlotCount = 256;

    static uint64_t keyOf(int32_t parent, char32_t next) {
        // `next` is never 0 for a join, so no real key is 0.
        return (uint64_t(uint32_t(parent)) << 32) | uint64_t(next);
    }
    uint32_t slotOf(uint64_t key) const { return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & slotMask_; }
    [[gnu::noinline]] int32_t add(int32_t parent, char32_t next, uint64_t key);
    // Frees every code the owner does not mark, except `keep`; false when it
    // is too soon after the previous reclaim (the table stays full).
    bool reclaim(int32_t keep);
    void insertSlot(uint64_t key, uint32_t index);
    // Empties the index, sized for `entries` clusters, and fills it again.
    void rebuildIndex(size_t entries);

    std::vector<Slot> slots_;
    uint32_t slotMask_ = 0;
    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    size_t size_ = 0;
    size_t reclaimCount_ = 0;
    // Joins asked for since the last reclaim: another is allowed only after
    // a quarter of the table's worth, so reclaiming costs O(1) per join even
    // when almost every code stays on screen.
    size_t joinsSinceReclaim_ = 0;
    MarkInUse markInUse_;
};

} // namespace grelmark
