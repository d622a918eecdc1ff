#pragma once
// A process-table snapshot and the walk below a set of processes.

#include <cstdint>
#include <string>
#include <vector>

namespace korvid {

struct ProcInfo {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::string comm; // the kernel's short command name
    friend bool operator==(const ProcInfo&, const ProcInfo&) = default;
};

class ProcessTree final {
public:
    // The processes whose parent is `pid`, in snapshot order.
    static std::vector<ProcInfo> children(std::int32_t pid, const std::vector<ProcInfo>& snapshot);

    // Every process below the roots (never a root itself), each once, in the
    // order a depth-first walk first reaches it.  A table whose parent links
    // form a cycle (pids are reused while a snapshot is read) still ends.
    static std::vector<ProcInfo> descendants(const std::vector<std::int32_t>& roots,
                                             const std::vector<ProcInfo>& snapshot);
};

} // namespace korvid
