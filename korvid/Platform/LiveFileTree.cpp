/*
 * Connects the file tree store to a folder watcher and a polling timer, re-watching the loaded
 * folders on every store change before passing the change on.
 */
#include "korvid/Platform/LiveFileTree.h"

namespace korvid {

LiveFileTree::LiveFileTree(std::filesystem::path root, FileTasks& tasks)
    : store_(std::move(root), tasks),
      watcher_({[this] { store_.noteDirectoryChange(); }, [this] { store_.refresh(); },
                [this](bool someUnwatched) {
                    // Polling runs only while some folder could not be watched.
                    if (someUnwatched)
                        poll_.start();
                    else
                        poll_.stop();
                }}) {
    poll_.setInterval(int(pollInterval.count()));
    QObject::connect(&poll_, &QTimer::timeout, [this] { store_.refresh(); });
    store_.onChange = [this] { storeChanged(); };
    watcher_.start();
    watcher_.watch(store_.loadedDirectories());
}

LiveFileTree::~LiveFileTree() {
    // Members are destroyed with store_ last, after watcher_. Clearing the callback keeps a late
    // store change from reaching the destroyed watcher.
    store_.onChange = nullptr;
}

void LiveFileTree::storeChanged() {
    watcher_.watch(store_.loadedDirectories());
    if (onChange) onChange();
}

} // namespace korvid
