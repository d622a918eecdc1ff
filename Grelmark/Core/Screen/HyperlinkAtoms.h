#pragma once
// The link targets (OSC 8 payloads) one terminal's cells carry, numbered
// 1 to 65535 so that a cell holds a 16-bit atom.  Each terminal has its own
// table, so one pane full of links cannot use up another's.  A target is
// stored once and found again by an open-addressing index over its hash.
// When the table is full it asks its owner which atoms cells still carry and
// reuses the others; until enough new links have come by to make that worth
// a walk over the cells again, a new target gets no atom (its cells show no
// link), so every link costs O(1) amortised however many are on screen.

#include "Grelmark/Core/Screen/CharData.h"
#include "Grelmark/Core/Screen/CodeMarks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grelmark {

class HyperlinkAtoms {
public:
    static constexpr size_t capacity = 65535;
    // Targets longer than this get no atom.
    static constexpr size_t maxTargetBytes = 64 * 1024;
    // The targets held together are kept under this many bytes.
    static constexpr size_t maxTotalBytes = 16u << 20;

    // One bit per atom; the owner sets the bits of the atoms cells carry.
    using Marks = CodeMarks;
    using MarkInUse = std::function<void(Marks&)>;

    HyperlinkAtoms();
    HyperlinkAtoms(const HyperlinkAtoms&) = delete;
    HyperlinkAtoms& operator=(const HyperlinkAtoms&) = delete;

    // Called (rarely: when the table is full) to learn which atoms cells carry.
    void setMarkInUse(MarkInUse markInUse) { markInUse_ = std::move(markInUse); }

    // The atom for `target`: the same atom for an equal target; nothing for
    // an empty or too long target or while the table is full.
    std::optional<TinyAtomCode> acquire(std::string_view target);
    // The target of an atom; nothing for 0 or a free atom.
    std::optional<std::string_view> target(TinyAtomCode code) const;

    size_t size() const { return size_; }
    size_t totalBytes() const { return totalBytes_; }
    // Number of times the full table reclaimed atoms no cell carried.
    size_t reclaimCount() const { return reclaimCount_; }

private:
    struct Entry {
        std::string target;
        uint64_t hash = 0;
        bool live = false;
    };
    // The index starts small and doubles to stay at most half full.
    static constexpr size_t firstSlotCount = 64;

    static uint64_t hashOf(std::string_view text);
    bool full(size_t bytes) const {
        return (free_.empty() && entries_.size() > capacity) || totalBytes_ + bytes > maxTotalBytes;
    }
    bool reclaim();
    void insertSlot(uint64_t hash, TinyAtomCode code);
    // Empties the index, sized for the live targets, and fills it again.
    void rebuildIndex();

    std::vector<TinyAtomCode> slots_; // 0: empty
    uint32_t slotMask_ = 0;
    std::vector<Entry> entries_; // entry 0 stands for "no atom"
    std::vector<TinyAtomCode> free_;
    size_t size_ = 0;
    size_t totalBytes_ = 0;
    size_t reclaimCount_ = 0;
    // New targets asked for since the last reclaim; another reclaim waits
    // for a quarter of the table's worth.
    size_t acquiresSinceReclaim_ = 0;
    MarkInUse markInUse_;
};

} // namespace grelmark
