#include "Grelmark/Core/Screen/GraphemeTable.h"

#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>

namespace grelmark {

GraphemeTable::GraphemeTable() : slots_(slotCount) {
    entries_.reserve(1024);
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
    insertSlot(key, index);
    return CharData::firstGraphemeCode + int32_t(index);
}

void GraphemeTable::insertSlot(uint64_t key, uint32_t index) {
    uint32_t slot = slotOf(key);
    while (slots_[slot].key != 0)
        slot = (slot + 1) & slotMask;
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
    std::fill(slots_.begin(), slots_.end(), Slot{});
    for (uint32_t index = 0; index < entries_.size(); ++index) {
        Entry& entry = entries_[index];
        if (!entry.live) continue;
        const int32_t parent = int32_t(entry.key >> 32);
        const uint32_t parentIndex = uint32_t(parent - CharData::firstGraphemeCode);
        if (parent >= CharData::firstGraphemeCode &&
            (parentIndex >= entries_.size() || !entries_[parentIndex].live))
            entry.key = 0;
        if (entry.key != 0) insertSlot(entry.key, index);
    }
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

std::u32string_view GraphemeTable::cluster(int32_t code, char32_t& scratch) const {
    if (code >= CharData::firstGraphemeCode) {
        const size_t index = size_t(code - CharData::firstGraphemeCode);
        if (index < entries_.size() && entries_[index].live) return entries_[index].scalars;
        scratch = U' ';
    } else {
        scratch = isValidScalar(code) ? char32_t(code) : U' ';
    }
    return std::u32string_view(&scratch, 1);
}

} // namespace grelmark
