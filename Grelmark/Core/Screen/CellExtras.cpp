/*
 * Interns underline-colour and link combinations into 16-bit codes: index_ maps a packed key to a
 * code, entries_ maps a code back to its CellExtra, and free_ holds released codes. Code 0 means
 * no extras. When no code is free, reclaim asks the markInUse_ callback which codes cells still
 * carry and frees the rest.
 */
#include "Grelmark/Core/Screen/CellExtras.h"

#include <cstring>

namespace grelmark {

CellExtras::CellExtras() : entries_(1) {}

uint64_t CellExtras::keyOf(const CellExtra& extra) {
    uint64_t key = extra.link;
    if (extra.underlineColor) {
        uint32_t color;
        static_assert(sizeof(AttrColor) == sizeof color);
        std::memcpy(&color, &*extra.underlineColor, sizeof color);
        // The colour's 32 bits go to bits 16 to 47, and bit 48 records that a colour is set.
        key |= (uint64_t(color) << 16) | (uint64_t(1) << 48);
    }
    return key;
}

ExtrasCode CellExtras::intern(const CellExtra& extra) {
    if (extra.empty()) return 0;
    const uint64_t key = keyOf(extra);
    if (auto it = index_.find(key); it != index_.end()) return it->second;
    ++internsSinceReclaim_;
    // entries_ counts entry 0, so the table is full once codes 1 to 65535 exist.
    if (free_.empty() && entries_.size() > capacity && (!reclaim() || free_.empty())) return 0;
    ExtrasCode code;
    if (!free_.empty()) {
        code = free_.back();
        free_.pop_back();
        entries_[code] = extra;
    } else {
        code = ExtrasCode(entries_.size());
        entries_.push_back(extra);
    }
    index_.emplace(key, code);
    return code;
}

bool CellExtras::reclaim() {
    // internsSinceReclaim_ starts at capacity, so the first full table may reclaim at once; later
    // reclaims wait for 16383 new requests.
    if (!markInUse_ || internsSinceReclaim_ < capacity / 4) return false;
    internsSinceReclaim_ = 0;
    ++reclaimCount_;
    Marks marks;
    markInUse_(marks);
    for (size_t code = 1; code < entries_.size(); ++code) {
        CellExtra& entry = entries_[code];
        if (entry.empty() || marks.marked(ExtrasCode(code))) continue;
        index_.erase(keyOf(entry));
        entry = CellExtra{};
        free_.push_back(ExtrasCode(code));
    }
    return !free_.empty();
}

} // namespace grelmark
