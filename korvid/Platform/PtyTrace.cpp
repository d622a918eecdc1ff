/*
 * Opens the trace folder once through PrivateFolder, then for each new pane makes a fresh pair of
 * files with *at calls on the folder's descriptor, so the names resolve inside that folder rather
 * than through its path again. Every failure is reported through log_, when set, and ends in a
 * null pointer.
 */
#include "korvid/Platform/PtyTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

std::unique_ptr<PtyTrace> PtyTrace::open(const std::string& directory, PaneTrace::LogSink log) {
    if (directory.empty()) return nullptr;
    auto folder = PrivateFolder::open(directory);
    if (auto* refused = std::get_if<std::string>(&folder)) {
        if (log) log("pty-trace: 기록 폴더를 쓰지 않습니다 — " + *refused);
        return nullptr;
    }
    return std::unique_ptr<PtyTrace>(
        new PtyTrace(std::get<PrivateFolder>(std::move(folder)), std::move(log)));
}

int PtyTrace::createFile(const std::string& name) {
    // Replaces what an earlier run left: the name itself goes (a link is
    // removed, not followed), and the new file must be the one made here.
    if (::unlinkat(folder_.fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
        if (log_)
            log_("pty-trace: " + folder_.path() + "/" + name + " 을(를) 지울 수 없음 (" +
                 std::strerror(errno) + ")");
        return -1;
    }
    // O_EXCL with O_NOFOLLOW fails if anything took the name after the unlink instead of opening
    // it; O_APPEND makes every write go to the end.
    const int fd = ::openat(folder_.fd(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0) {
        if (log_)
            log_("pty-trace: " + folder_.path() + "/" + name + " 을(를) 만들 수 없음 (" +
                 std::strerror(errno) + ")");
        return -1;
    }
    ::fchmod(fd, 0600); // whatever the umask took
    return fd;
}

std::unique_ptr<PaneTrace> PtyTrace::newPane() {
    // The lock keeps nextID_ and the file names distinct when several threads ask for panes at
    // once.
    std::lock_guard lock(mutex_);
    ++nextID_;
    char base[32];
    // Example: pane 3 is "pane-03", pane 123 is "pane-123".
    std::snprintf(base, sizeof base, "pane-%02d", nextID_);
    const int in = createFile(std::string(base) + ".in");
    if (in < 0) return nullptr;
    const int marks = createFile(std::string(base) + ".marks");
    // The ".in" file is closed and removed, so no half pair is left behind.
    if (marks < 0) {
        ::close(in);
        ::unlinkat(folder_.fd(), (std::string(base) + ".in").c_str(), 0);
        return nullptr;
    }
    return std::make_unique<PaneTrace>(in, marks, folder_.path() + "/" + base, log_);
}

} // namespace korvid
