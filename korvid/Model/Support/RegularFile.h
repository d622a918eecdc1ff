#pragma once
// Reading files that the user or other programs own (the agent's settings
// and credentials, agent events, the status-line copy): only regular files
// (a symbolic link to one is fine unless links are refused), never more than
// a bound, and never blocking on a FIFO or device planted under the
// expected name.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace korvid {

class RegularFile {
public:
    enum class Links { follow, refuse };
    enum class Status { ok, missing, notRegular, tooLarge, failed };

    struct Result {
        Status status = Status::failed;
        std::string data;
        std::string error; // set unless ok
        bool ok() const { return status == Status::ok; }
    };

    // The whole content of `file`, or why not.  `directoryFd`, when not -1,
    // is the folder a relative `file` is opened in (openat).
    static Result load(const std::filesystem::path& file, std::size_t maxBytes, Links links = Links::follow,
                       int directoryFd = -1);

    // The whole content, or nothing for a missing, unreadable or oversized
    // file, or anything but a regular file.
    static std::optional<std::string> read(const std::filesystem::path& file, std::size_t maxBytes,
                                           Links links = Links::follow);
};

} // namespace korvid
