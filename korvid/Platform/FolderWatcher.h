#pragma once
// Watches a set of folders with inotify (one watch each, not recursive) on
// the Qt event loop and reports that something in them changed.  The set
// follows the tree: `watch()` is given the folders that are loaded now, and
// adds and drops watches to match, re-adding by path so that a folder moved
// away and another put in its place is watched by what is there now.  Lost
// notices (a queue overflow) and folders that cannot be watched (the
// system's watch limit, ENOSPC) are logged and reported, never ignored.

#include <QSocketNotifier>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvid {

class FolderWatcher {
public:
    struct Callbacks {
        // Entries of a watched folder were created, deleted, moved or renamed.
        std::function<void()> onChange;
        // Notices were lost: everything must be read again.
        std::function<void()> onOverflow;
        // Some folders could not be watched; the owner falls back to polling
        // while this is true.
        std::function<void(bool someUnwatched)> onUnwatched;
    };

    explicit FolderWatcher(Callbacks callbacks);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when inotify is unavailable.
    bool start();
    void watch(const std::vector<std::filesystem::path>& folders);
    std::size_t watchCount() const { return pathByWatch_.size(); }
    bool someUnwatched() const { return !unwatched_.empty(); }

    // Tests: make adding a watch fail as at the system's limit.
    std::function<int(int fd, const char* path, std::uint32_t mask)> addWatchForTesting;

private:
    void readEvents();
    int addWatch(const std::string& path);

    Callbacks callbacks_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unordered_map<int, std::string> pathByWatch_;
    std::unordered_map<std::string, int> watchByPath_;
    std::set<std::string> unwatched_;
};

} // namespace korvid
