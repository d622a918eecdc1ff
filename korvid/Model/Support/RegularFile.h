#pragma once
// Reading files that other programs drop into our folders (agent events,
// the status-line copy): only regular files, never more than a bound, and
// never blocking on a FIFO or device planted under the expected name.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace korvid {

class RegularFile {
public:
    enum class Links { follow, refuse };

    // The whole content, or nothing for a missing, unreadable or oversized
    // file, or anything but a regular file.
    static std::optional<std::string> read(const std::filesystem::path& file, std::size_t maxBytes,
                                           Links links = Links::follow);
};

} // namespace korvid
