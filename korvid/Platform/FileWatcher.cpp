/*
 * Watches a file's parent folder with one inotify watch. Every event about the file's name, every
 * queue overflow and any loss of the folder goes into a Debounce that calls onChange. While the
 * folder is missing, retry_ tries the watch again every folderRetry until it succeeds.
 */
#include "korvid/Platform/FileWatcher.h"
#include "korvid/Platform/InotifyEvents.h"

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace korvid {

namespace {

constexpr std::uint32_t fileMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FileWatcher::FileWatcher(std::filesystem::path path, FileTasks& tasks, std::function<void()> onChange)
    : path_(std::move(path)), name_(path_.filename().string()), onChange_(std::move(onChange)),
      debounce_(tasks, changeDelay, changeMaxWait, [this] {
          if (onChange_) onChange_();
      }) {
    retry_.setInterval(int(folderRetry.count()));
    QObject::connect(&retry_, &QTimer::timeout, [this] { addWatch(); });
    // Without inotify the watcher stays inert: there is no notifier, wd_ stays -1 and onChange
    // never fires.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    addWatch();
}

FileWatcher::~FileWatcher() {
    retry_.stop();
    if (notifier_) notifier_->setEnabled(false);
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void FileWatcher::addWatch() {
    if (fd_ < 0) return;
    auto folder = path_.parent_path();
    // A bare file name has an empty parent path, so the current directory is watched.
    wd_ = ::inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(), fileMask);
    if (wd_ >= 0) {
        if (retry_.isActive()) {
            retry_.stop();
            // The folder is back, perhaps with the file in it.
            debounce_.trigger();
        }
    } else if (!retry_.isActive()) {
        retry_.start();
    }
}

void FileWatcher::readEvents() {
    bool changed = false;
    bool folderGone = false;
    readInotifyEvents(fd_, [&](const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) changed = true;
        if (event.wd != wd_) return;
        // Either the watch is gone or its inode has left the path. The watch is dropped and
        // re-added by path below, which starts the retry timer if nothing is there.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            folderGone = true;
            changed = true;
            return;
        }
        // Events name entries of the folder, so only those for the file's own name count.
        if (event.len > 0 && name_ == event.name) changed = true;
    });
    if (folderGone) {
        if (wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
        wd_ = -1;
        addWatch();
    }
    if (changed) debounce_.trigger();
}

} // namespace korvid
