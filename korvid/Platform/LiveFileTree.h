#pragma once
// A project's file tree kept live: the tree model, an inotify watch on every
// loaded folder, and the reload that follows a change.  Lost notices reload
// at once; folders that cannot be watched are reread every few seconds.
// Main thread only.

#include "korvid/Model/Files/FileTreeStore.h"
#include "korvid/Platform/FolderWatcher.h"

#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

namespace korvid {

class LiveFileTree {
public:
    static constexpr std::chrono::milliseconds pollInterval{2000};

    explicit LiveFileTree(std::filesystem::path root, FileTasks& tasks);
    ~LiveFileTree();
    LiveFileTree(const LiveFileTree&) = delete;
    LiveFileTree& operator=(const LiveFileTree&) = delete;

    FileTreeStore& store() { return store_; }
    FolderWatcher& watcher() { return watcher_; }
    bool polling() const { return poll_.isActive(); }

    // The rows or the search changed (after the watches were brought up to date).
    std::function<void()> onChange;

private:
    void storeChanged();

    FileTreeStore store_;
    FolderWatcher watcher_;
    QTimer poll_;
};

} // namespace korvid
