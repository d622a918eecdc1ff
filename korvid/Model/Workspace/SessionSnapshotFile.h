#pragma once
// The snapshot's file.  A file that cannot be read or decoded is moved aside
// ("session.json.bad-<time>") and logged before the workspace starts fresh,
// so the next save never writes over the only copy of someone's workspace.
// Saves are atomic and private to the user (mode 0600).

#include "korvid/Model/Workspace/SessionSnapshot.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace korvid {

class SessionSnapshotFile {
public:
    explicit SessionSnapshotFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // Nothing when there is no file, or when it was unreadable (then moved
    // aside, named after `now`).
    std::optional<SessionSnapshot>
    load(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    // Creates the folder when missing and writes atomically; failures are
    // logged and leave the previous file.  Refused while an unreadable file
    // could not be moved aside.
    bool save(const SessionSnapshot& snapshot);

    // "session.json.bad-20240501T123456Z"
    static std::string asideName(const std::filesystem::path& file,
                                 std::chrono::system_clock::time_point time);

private:
    void setAside(const std::string& reason, std::chrono::system_clock::time_point now);

    std::filesystem::path path_;
    bool saveBlocked_ = false;
};

} // namespace korvid
