/*
 * Keeps one attention kind per pane id. mark can only add or raise a mark, clear removes marks,
 * and kind reports the highest mark among a group of panes. onChange runs once after each call
 * that changed the map, and not at all otherwise.
 */
#include "korvid/Model/Agent/AttentionCenter.h"

namespace korvid {

std::string_view code(AttentionKind kind) {
    return kind == AttentionKind::waiting ? "waiting" : "done";
}

void AttentionCenter::mark(const Uuid& leafID, AttentionKind kind) {
    auto [it, inserted] = leafKinds_.try_emplace(leafID, kind);
    if (!inserted) {
        // Same or lower kind: nothing changes, so onChange is not called.
        if (kind <= it->second) return;
        it->second = kind;
    }
    if (onChange) onChange();
}

void AttentionCenter::clear(const std::vector<Uuid>& leafIDs) {
    bool changed = false;
    for (const auto& id : leafIDs)
        changed = leafKinds_.erase(id) > 0 || changed;
    if (changed && onChange) onChange();
}

std::optional<AttentionKind> AttentionCenter::kind(const std::vector<Uuid>& leafIDs) const {
    std::optional<AttentionKind> highest;
    for (const auto& id : leafIDs) {
        auto it = leafKinds_.find(id);
        if (it != leafKinds_.end() && (!highest || it->second > *highest)) highest = it->second;
    }
    return highest;
}

} // namespace korvid
