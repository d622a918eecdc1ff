#include "Grelmark/Core/Screen/GraphemeTable.h"

#include <algorithm>

namespace grelmark {

GraphemeTable::GraphemeTable() : slots_(firstSlotCount), slotMask_(uint32_t(firstSlotCount - 1)) {}

void GraphemeTable::rebuildIndex(size_t entries) {
    size_t count = firstSlotCount;
    while (count < entries * 2)
        count *= 2;
    slots_.assign(count, Slot{});
    slotMask_ = uint32_t(count - 1);
    for (uint32_t index = 0; index < entries_.size(); ++index) {
        const Entry& entry = entries_[index];
        if (entry.live && entry.key != 0) insertSlot(entry.key, index);
    }
}

int32_t GraphemeTable::add(int32_t parent, char32_t next, uint64_t key) {
    ++joinsSinceReclaim_;
    if (free_.empty() && entries_.size() >= capacity) {
        if (!reclaim(parent)) return 0;
        // The parent's key may have gone with a freed code: look again.
        return join(parent, next);
    }
    char32_t scratch;
    const std::u32string_view base = cluster(parent, scratch);
    if (base.size() >= maxClusterLength) return 0;
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = uint32_t(entries_.size());
        entries_.emplace_back();
    }
    Entry& entry = entries_[index];
    // `base` may point into entries_, which emplace_back above can move:
    // read it again.
    const std::u32string_view parentScalars = cluster(parent, scratch);
    entry.scalars.reserve(parentScalars.size() + 1);
    entry.scalars.assign(parentScalars);
    entry.scalars.push_back(next);
    entry.key = key;
    entry.live = true;
    ++size_;
    if (size_ * 2 > slots_.size()) {
        rebuildIndex(size_);
    } else {
        insertSlot(key, index);
    }
    return CharData::firstGraphemeCode + int32_t(index);
}

void GraphemeTable::insertSlot(uint64_t key, uint32_t index) {
    uint32_t slot = slotOf(key);
    while (slots_[slot].key != 0)
        slot = (slot + 1) & slotMask_;
    slots_[slot] = {key, index};
}

bool GraphemeTable::reclaim(int32_t keep) {
    if (!markInUse_ || joinsSinceReclaim_ < capacity / 4) return false;
    joinsSinceReclaim_ = 0;
    ++reclaimCount_;
    Marks marks;
    markInUse_(marks);
    marks.mark(keep);
    for (uint32_t index = 0; index < entries_.size(); ++index) {
        Entry& entry = entries_[index];
        if (!entry.live || marks.marked(index)) continue;
        entry.live = false;
        entry.key = 0;
        entry.scalars.clear();
        free_.push_back(index);
        --size_;
    }
    // Open addressing without tombstones: the index is rebuilt.  A cluster
    // whose first part was freed can no longer be found by it (the freed code
    // will mean something else); its cells keep their code, and the next
    // print of the same cluster takes a new one.
    for (Entry& entry : entries_) {
        if (!entry.live) continue;
        const int32_t parent = int32_t(entry.key >> 32);
        const uint32_t parentIndex = uint32_t(parent - CharData::firstGraphemeCode);
        if (parent >= CharData::firstGraphemeCode &&
            (parentIndex >= entries_.size() || !entries_[parentIndex].live))
            entry.key = 0;
    }
    rebuildIndex(size_);
    // Free codes are handed out lowest first.
    std::sort(free_.begin(), free_.end(), std::greater<>());
    return !free_.empty();
}

int32_t GraphemeTable::intern(std::u32string_view cluster) {
    if (cluster.empty()) return 0;
    int32_t code = int32_t(cluster[0]);
    for (size_t i = 1; i < cluster.size() && code != 0; ++i)
        code = join(code, cluster[i]);
    return code;
}

} // namespace grelmark
