/*
 * Interns link targets under atom codes. `acquire` probes the hash index, whose slots hold codes
 * into `entries_`. On a miss it stores the target under a free or appended code, then either
 * indexes it or rebuilds the index. When the table is full, `reclaim` asks the owner to mark the
 * atoms cells carry, frees the rest and rebuilds the index, because linear probing here has no
 * tombstones.
 */
#include "Grelmark/Core/Screen/HyperlinkAtoms.h"

#include <algorithm>

namespace grelmark {

HyperlinkAtoms::HyperlinkAtoms()
    : slots_(firstSlotCount), slotMask_(uint32_t(firstSlotCount - 1)), entries_(1) {}

void HyperlinkAtoms::rebuildIndex() {
    size_t count = firstSlotCount;
    // Doubles from `firstSlotCount` until the index is at least twice the live count: with 33
    // targets, 64 becomes 128 slots.
    while (count < size_ * 2)
        count *= 2;
    slots_.assign(count, TinyAtomCode(0));
    slotMask_ = uint32_t(count - 1);
    for (size_t code = 1; code < entries_.size(); ++code)
        if (entries_[code].live) insertSlot(entries_[code].hash, TinyAtomCode(code));
}

uint64_t HyperlinkAtoms::hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

std::optional<TinyAtomCode> HyperlinkAtoms::acquire(std::string_view target) {
    if (target.empty() || target.size() > maxTargetBytes) return std::nullopt;
    const uint64_t hash = hashOf(target);
    // Linear probing from the hash's low bits; it always reaches an empty slot because the index
    // is kept at most half full.
    for (uint32_t slot = uint32_t(hash) & slotMask_;; slot = (slot + 1) & slotMask_) {
        const TinyAtomCode code = slots_[slot];
        // Entry 0 is never handed out, so a 0 slot means empty and ends the probe.
        if (code == 0) break;
        const Entry& entry = entries_[code];
        if (entry.hash == hash && entry.target == target) return code;
    }
    ++acquiresSinceReclaim_;
    // Nothing when full and `reclaim` is refused (no owner callback or too soon), or when it ran
    // but freed too little.
    if (full(target.size()) && (!reclaim() || full(target.size()))) return std::nullopt;
    TinyAtomCode code;
    if (!free_.empty()) {
        code = free_.back();
        free_.pop_back();
    } else {
        code = TinyAtomCode(entries_.size());
        entries_.emplace_back();
    }
    Entry& entry = entries_[code];
    entry.target.assign(target);
    entry.hash = hash;
    entry.live = true;
    ++size_;
    totalBytes_ += target.size();
    // For example, the 33rd target in 64 slots triggers a rebuild to 128.
    if (size_ * 2 > slots_.size()) {
        rebuildIndex();
    } else {
        insertSlot(hash, code);
    }
    return code;
}

std::optional<std::string_view> HyperlinkAtoms::target(TinyAtomCode code) const {
    if (code == 0 || code >= entries_.size() || !entries_[code].live) return std::nullopt;
    return std::string_view(entries_[code].target);
}

void HyperlinkAtoms::insertSlot(uint64_t hash, TinyAtomCode code) {
    uint32_t slot = uint32_t(hash) & slotMask_;
    while (slots_[slot] != 0)
        slot = (slot + 1) & slotMask_;
    slots_[slot] = code;
}

bool HyperlinkAtoms::reclaim() {
    // The counter is reset only when a reclaim actually runs, so refused calls keep accumulating
    // toward the next allowed one.
    if (!markInUse_ || acquiresSinceReclaim_ < capacity / 4) return false;
    acquiresSinceReclaim_ = 0;
    ++reclaimCount_;
    Marks marks;
    markInUse_(marks);
    for (size_t code = 1; code < entries_.size(); ++code) {
        Entry& entry = entries_[code];
        if (!entry.live || marks.marked(TinyAtomCode(code))) continue;
        totalBytes_ -= entry.target.size();
        entry = Entry();
        free_.push_back(TinyAtomCode(code));
        --size_;
    }
    rebuildIndex();
    // Free atoms are handed out lowest first.
    std::sort(free_.begin(), free_.end(), std::greater<>());
    return true;
}

} // namespace grelmark
