#pragma once
// Reading a file for the viewer: regular files only, opened without blocking
// (a FIFO or a device under the name never stalls the reader), and never
// more than a cap.  Runs on any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace korvid {

struct FileRead {
    enum class Status { ok, missing, notRegular, unreadable };
    Status status = Status::unreadable;
    // The file's size when it was opened; `bytes` holds at most the cap of it.
    std::uint64_t totalSize = 0;
    std::string bytes;

    bool truncated() const { return status == Status::ok && totalSize > bytes.size(); }

    static FileRead read(const std::filesystem::path& path, std::size_t cap);
};

} // namespace korvid
