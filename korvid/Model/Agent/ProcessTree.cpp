/*
 * Answers questions about a process-table snapshot. children scans the whole snapshot for one
 * parent; descendants indexes the snapshot by parent once, then walks down from the roots with an
 * explicit stack. A visited set, seeded with the roots, keeps each pid to one appearance and makes
 * the walk end even when parent links loop.
 */
#include "korvid/Model/Agent/ProcessTree.h"

#include <unordered_map>
#include <unordered_set>

namespace korvid {

std::vector<ProcInfo> ProcessTree::children(std::int32_t pid, const std::vector<ProcInfo>& snapshot) {
    std::vector<ProcInfo> result;
    for (const auto& info : snapshot)
        if (info.ppid == pid && info.pid != pid) result.push_back(info);
    return result;
}

std::vector<ProcInfo> ProcessTree::descendants(const std::vector<std::int32_t>& roots,
                                               const std::vector<ProcInfo>& snapshot) {
    std::unordered_map<std::int32_t, std::vector<const ProcInfo*>> children;
    for (const auto& info : snapshot)
        children[info.ppid].push_back(&info);

    // Seeding with the roots keeps them out of the result even when a cycle or another root leads
    // back to them.
    std::unordered_set<std::int32_t> visited(roots.begin(), roots.end());
    // Reversed so that the first root is walked first.
    std::vector<std::int32_t> stack(roots.rbegin(), roots.rend());
    std::vector<ProcInfo> result;
    while (!stack.empty()) {
        std::int32_t pid = stack.back();
        stack.pop_back();
        auto found = children.find(pid);
        if (found == children.end()) continue;
        for (const ProcInfo* child : found->second) {
            // A pid seen before is neither emitted nor pushed again, which is what ends a cycle.
            if (!visited.insert(child->pid).second) continue;
            result.push_back(*child);
            stack.push_back(child->pid);
        }
    }
    return result;
}

} // namespace korvid
