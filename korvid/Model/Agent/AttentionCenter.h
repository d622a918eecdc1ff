#pragma once
// Attention marks on panes: the agent in a pane finished a turn (done) or
// waits for the user (waiting).  A pane keeps the higher of its marks until
// the user looks at it or it goes; tabs and projects show the highest mark
// among their panes.

#include "korvid/Model/Support/Uuid.h"

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvid {

// Ordered by code: waiting outranks done.
enum class AttentionKind { done = 0, waiting = 1 };

std::string_view code(AttentionKind kind);

class AttentionCenter {
public:
    const std::unordered_map<Uuid, AttentionKind>& leafKinds() const { return leafKinds_; }

    // Never lowers a mark: waiting stays waiting after done.
    void mark(const Uuid& leafID, AttentionKind kind);
    void clear(const std::vector<Uuid>& leafIDs);
    // The highest mark among the panes, or none.
    std::optional<AttentionKind> kind(const std::vector<Uuid>& leafIDs) const;

    // Called after every change of the marks.
    std::function<void()> onChange;

private:
    std::unordered_map<Uuid, AttentionKind> leafKinds_;
};

} // namespace korvid
