#pragma once
// Reads the process table, a process's arguments and its current directory
// from /proc.  Keeps no state: every call reads the kernel anew.  Processes
// come and go while the table is read; one that vanishes is left out.

#include "korvid/Model/Agent/ProcessTree.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvid {

class ProcessScanner {
public:
    // The root of the proc file system; tests point it at a fixture.
    explicit ProcessScanner(std::filesystem::path procRoot = "/proc");

    // Every process readable at the moment of the call; empty on failure.
    std::vector<ProcInfo> snapshot() const;

    static std::vector<ProcInfo> children(std::int32_t pid, const std::vector<ProcInfo>& snapshot) {
        return ProcessTree::children(pid, snapshot);
    }
    static std::vector<ProcInfo> descendants(const std::vector<std::int32_t>& roots,
                                             const std::vector<ProcInfo>& snapshot) {
        return ProcessTree::descendants(roots, snapshot);
    }

    // The executable's path followed by the arguments (argv[0] first), as
    // UTF-8 with invalid bytes repaired; empty strings are skipped.  Empty
    // when the process is gone, unreadable or has no arguments (a kernel
    // thread or a zombie).
    std::vector<std::string> argv(std::int32_t pid) const;

    // The process's current directory; nothing for a pid that is not
    // positive, a process that is gone or unreadable, or a directory that
    // has been deleted.
    std::optional<std::string> currentDirectory(std::int32_t pid) const;

    // Bounds on what one call reads, so that a hostile or runaway process
    // cannot make a scan allocate without limit.
    static constexpr std::size_t statLimit = 4096;
    static constexpr std::size_t cmdlineLimit = 256 * 1024;

private:
    std::filesystem::path processDir(std::int32_t pid) const;
    std::optional<ProcInfo> readStat(std::int32_t pid) const;

    std::filesystem::path root_;
};

} // namespace korvid
