/*
 * Opens the trace file after checking its ownership and type, and formats each event as one
 * timestamped line handed to a TraceWriter. The constructor is private, so an instance, and with
 * it write, exists only after open has accepted the file.
 */
#include "korvid/Platform/ImeTrace.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

std::unique_ptr<ImeTrace> ImeTrace::open(const std::string& path, TraceWriter::LogSink log) {
    if (path.empty()) return nullptr;
    auto refuse = [&](const std::string& why) -> std::unique_ptr<ImeTrace> {
        if (log) log("ime-trace: " + path + " 을(를) 쓰지 않습니다 — " + why);
        return nullptr;
    };
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
    // on a FIFO; anything that is not a regular file is refused right after.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return refuse(errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    struct stat info {};
    std::string why;
    if (::fstat(fd, &info) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = "not a regular file";
    else if (info.st_uid != ::geteuid())
        why = "owned by user " + std::to_string(info.st_uid) + ", not by this user";
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
        why = std::string("cannot make it private: ") + std::strerror(errno);
    if (!why.empty()) {
        ::close(fd);
        return refuse(why);
    }
    return std::unique_ptr<ImeTrace>(new ImeTrace(fd, path, std::move(log)));
}

void ImeTrace::write(std::uint16_t pane, std::string_view message) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Pane 26 at 14:03:07.042 gives "14:03:07.042\t001a\t", 18 characters, well inside 32 bytes;
    // the pane is printed in hexadecimal.
    char head[32];
    const int length = std::snprintf(head, sizeof head, "%02d:%02d:%02d.%03d\t%04x\t", local.tm_hour,
                                     local.tm_min, local.tm_sec, int(millis), unsigned(pane));
    // Reserves room for the header, the message and the newline. The text goes into the first
    // pending buffer, matching the single descriptor the constructor gave the writer.
    writer_.append(std::size_t(length) + message.size() + 1,
                   [&](std::vector<std::string>& pending, std::uint64_t) {
                       std::string& text = pending[0];
                       text.append(head, std::size_t(length));
                       // Newlines inside the message become spaces, so each event stays on one
                       // line.
                       for (const char c : message)
                           text += c == '\n' ? ' ' : c;
                       text += '\n';
                   });
}

} // namespace korvid
