#pragma once
// The folder the hook command drops event files into.  The hook writes each
// event under a temporary name and renames it to "<seconds>-<pid>.json", so
// a file with the ".json" extension is always complete.  Reading takes the
// pending files in name order (older seconds first) and deletes each one
// after it was handed on, whether or not it parsed, so every file is
// delivered at most once.
//
// Since files in it are deleted unread, the folder must be the user's own:
// a real directory (not a symbolic link) owned by this user.  Anything else
// is refused with a log line and nothing in it is read or deleted.  Every
// file is opened and deleted relative to the folder checked, so swapping
// the folder for a link afterwards changes nothing.

#include "korvid/Model/Agent/ClaudeEvent.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

    // Creates the folder (mode 0700, its parents as needed) when it is
    // missing, and makes a folder of ours private.  False, with a log line,
    // when the path is taken by anything but a directory of this user's.
    bool prepare() const;

    // The entries whose extension is ".json", sorted by file name; none
    // when the folder is missing or refused.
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
    // The folder opened after the checks above, or -1 (missing: quietly;
    // refused: with a log line).
    int open() const;
    std::vector<std::string> pendingNames(int fd) const;

    std::filesystem::path directory_;
};

} // namespace korvid
