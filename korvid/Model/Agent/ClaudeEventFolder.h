#pragma once
// The folder the hook command drops event files into.  The hook writes each
// event under a temporary name and renames it to "<seconds>-<pid>.json", so
// a file with the ".json" extension is always complete.  Reading takes the
// pending files in name order (older seconds first) and deletes each one
// after it was handed on, whether or not it parsed, so every file is
// delivered at most once.

#include "korvid/Model/Agent/ClaudeEvent.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace korvid {

class ClaudeEventFolder {
public:
    // An event larger than this is not read (and is deleted like a file
    // that does not parse); real events are a few kilobytes.
    static constexpr std::size_t maxEventBytes = 4 * 1024 * 1024;

    explicit ClaudeEventFolder(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // stateDir + "/events".
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return directory_; }

    // The entries whose extension is ".json", sorted by file name; none
    // when the folder is missing.
    std::vector<std::filesystem::path> pendingFiles() const;

    // Parses each pending file in order, hands the events that parse to
    // `onEvent` (when set), and deletes every file.  Returns how many events
    // were handed on.
    std::size_t deliverPending(const std::function<void(const ClaudeEvent&)>& onEvent) const;

    // Deletes every pending file without reading it.
    void discardPending() const;

    // Reads a regular file (never through a symbolic link, never more than
    // maxEventBytes) and parses it.
    static std::optional<ClaudeEvent> parse(const std::filesystem::path& file);

private:
    std::filesystem::path directory_;
};

} // namespace korvid
