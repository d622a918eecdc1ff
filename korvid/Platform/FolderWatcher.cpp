/*
 * Keeps one inotify watch for each folder the caller lists. Events on those watches become
 * onChange, a queue overflow becomes onOverflow, and a change in whether any folder hit the watch
 * limit becomes onUnwatched. start must succeed before watch does anything. Each watch call
 * replaces the whole set, and watchByPath_ and pathByWatch_ mirror each other so that events can
 * be looked up.
 */
#include "korvid/Platform/FolderWatcher.h"
#include "korvid/Platform/InotifyEvents.h"

#include "korvid/Model/Support/AppLog.h"

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace korvid {

namespace {

constexpr std::uint32_t folderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

} // namespace

FolderWatcher::FolderWatcher(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

FolderWatcher::~FolderWatcher() {
    if (notifier_) notifier_->setEnabled(false);
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

bool FolderWatcher::start() {
    if (fd_ >= 0) return true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        appLog("files: inotify를 열 수 없습니다 (" + std::to_string(errno) +
               ") — 새로 고침 버튼으로만 갱신됩니다");
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
}

int FolderWatcher::addWatch(const std::string& path) {
    if (addWatchForTesting) return addWatchForTesting(fd_, path.c_str(), folderMask);
    return ::inotify_add_watch(fd_, path.c_str(), folderMask);
}

void FolderWatcher::watch(const std::vector<std::filesystem::path>& folders) {
    if (fd_ < 0) return;
    std::unordered_map<std::string, int> wanted;
    std::set<std::string> unwatched;
    bool newlyUnwatched = false;
    for (const auto& folder : folders) {
        const auto& path = folder.native();
        // Adding again returns the watch of the inode there now: the same
        // one if nothing moved, a new one if the folder was replaced.
        int wd = addWatch(path);
        // Only ENOSPC and ENOMEM mark a folder as unwatched; any other failure, such as a vanished
        // folder, just leaves it out of the set.
        if (wd < 0) {
            if (errno == ENOSPC || errno == ENOMEM) {
                unwatched.insert(path);
                if (!unwatched_.count(path)) newlyUnwatched = true;
            }
            continue;
        }
        wanted[path] = wd;
    }
    // Example: a folder that was watched as 3 and has been replaced now adds as 7, so watch 3 is
    // removed. Two paths that name one inode get the same number and keep it.
    for (const auto& [path, wd] : watchByPath_) {
        auto it = wanted.find(path);
        if (it == wanted.end() || it->second != wd) {
            // Only if no wanted path still uses this watch.
            bool shared = false;
            for (const auto& [p, w] : wanted)
                shared = shared || w == wd;
            if (!shared) ::inotify_rm_watch(fd_, wd);
        }
    }
    watchByPath_ = std::move(wanted);
    pathByWatch_.clear();
    for (const auto& [path, wd] : watchByPath_)
        pathByWatch_[wd] = path;
    bool wasUnwatched = !unwatched_.empty();
    unwatched_ = std::move(unwatched);
    // Logged only when a folder joins the unwatched set, not on every call while some stay
    // unwatched.
    if (newlyUnwatched)
        appLog("files: inotify 감시 한도에 도달했습니다 — 폴더 " + std::to_string(unwatched_.size()) +
               "개는 주기적으로 다시 읽습니다 (fs.inotify.max_user_watches)");
    // Called only when the state changes between none and some unwatched.
    if (wasUnwatched != !unwatched_.empty() && callbacks_.onUnwatched)
        callbacks_.onUnwatched(!unwatched_.empty());
}

void FolderWatcher::readEvents() {
    bool changed = false;
    bool overflow = false;
    readInotifyEvents(fd_, [&](const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            overflow = true;
            return;
        }
        if (event.mask & IN_IGNORED) {
            // The folder went away (or we dropped it): forget the watch;
            // the next reload re-adds whatever is at the path now.
            if (auto it = pathByWatch_.find(event.wd); it != pathByWatch_.end()) {
                watchByPath_.erase(it->second);
                pathByWatch_.erase(it);
            }
            changed = true;
            return;
        }
        // Events of unknown watches, such as ones dropped by the last watch call, are ignored.
        if (pathByWatch_.count(event.wd)) changed = true;
    });
    // An overflow skips onChange because the full reload that onOverflow asks for covers it.
    if (overflow) {
        appLog("files: inotify 대기열이 넘쳤습니다 — 트리를 다시 읽습니다");
        if (callbacks_.onOverflow) callbacks_.onOverflow();
        return;
    }
    if (changed && callbacks_.onChange) callbacks_.onChange();
}

} // namespace korvid
