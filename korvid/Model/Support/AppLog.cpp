#include "korvid/Model/Support/AppLog.h"

#include "korvid/Model/Support/Brand.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace korvid {

namespace {

std::mutex logLock;
std::optional<AppLog::Target> currentTarget;

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(std::size_t(n));
    }
}

void appendLine(const std::filesystem::path& file, const std::string& line) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Non-blocking, so that a FIFO planted under the log's name cannot hold
    // the caller (opening it to write waits for a reader otherwise); only a
    // regular file (or a link to one) is written.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    // One write per line so that another process appending to the same file
    // cannot interleave inside it.
    writeAll(fd, line);
    ::close(fd);
}

} // namespace

void appLog(std::string_view message) {
    AppLog::write(message);
}

AppLog::Target AppLog::defaultTarget() {
    Target target;
    target.channelName = std::string(Brand::channelName());
    target.file = Brand::stateDir() / (target.channelName + ".log");
    target.systemLog = [](const std::string& line) { ::syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str()); };
    return target;
}

void AppLog::configure(Target target) {
    std::lock_guard guard(logLock);
    currentTarget = std::move(target);
}

std::string AppLog::iso8601(std::chrono::system_clock::time_point time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[32];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(buffer, n);
}

void AppLog::write(std::string_view message) {
    auto now = std::chrono::system_clock::now();
    std::lock_guard guard(logLock);
    if (!currentTarget) currentTarget = defaultTarget();
    if (currentTarget->systemLog)
        currentTarget->systemLog("[" + currentTarget->channelName + "] " + std::string(message));
    if (!currentTarget->file.empty()) {
        std::string line = iso8601(now);
        line += ' ';
        line += message;
        line += '\n';
        appendLine(currentTarget->file, line);
    }
}

} // namespace korvid
