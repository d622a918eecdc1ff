#include "korvid/Platform/DirectoryWatch.h"
#include "korvid/Platform/InotifyEvents.h"

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

constexpr std::uint32_t watchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

} // namespace

DirectoryWatch::DirectoryWatch(std::filesystem::path directory, Callback onChange)
    : directory_(std::move(directory)), onChange_(std::move(onChange)) {}

DirectoryWatch::~DirectoryWatch() {
    stop();
}

bool DirectoryWatch::start() {
    if (fd_ >= 0) return true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    if (!addWatch()) {
        stop();
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
}

void DirectoryWatch::stop() {
    if (notifier_) {
        // May run from inside the notifier's own signal: let Qt delete it
        // once that returns.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    wd_ = -1;
}

bool DirectoryWatch::addWatch() {
    std::error_code ignored;
    if (!std::filesystem::is_directory(directory_, ignored)) {
        // Private from the start: the folder holds what agents report.
        std::filesystem::create_directories(directory_.parent_path(), ignored);
        ::mkdir(directory_.c_str(), 0700);
    }
    wd_ = ::inotify_add_watch(fd_, directory_.c_str(), watchMask);
    return wd_ >= 0;
}

void DirectoryWatch::readEvents() {
    std::vector<std::string> names;
    bool rewatch = false;
    bool rescan = false;
    readInotifyEvents(fd_, [&](const inotify_event& event) {
        // Lost notices: only a full rescan is sure to see everything.
        if (event.mask & IN_Q_OVERFLOW) rescan = true;
        // Only our current watch counts: removing a watch that was moved
        // away reports IN_IGNORED for it later.
        if (event.wd != wd_) return;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) rewatch = true;
        if (event.len > 0 && (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) names.emplace_back(event.name);
    });
    if (rewatch) {
        if (wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
        addWatch();
        rescan = true;
    }
    if (rescan) names.clear(); // no names: the owner looks at everything
    if (onChange_ && (rescan || !names.empty())) onChange_(names);
}

} // namespace korvid
