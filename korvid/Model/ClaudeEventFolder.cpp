#include "korvid/Model/ClaudeEventFolder.h"

#include "korvid/Model/Brand.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

// The whole file, or nothing for anything but a regular file within the
// size bound.  O_NOFOLLOW keeps a planted link from making us read (and
// report) some other file; O_NONBLOCK keeps a planted FIFO from blocking.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t limit) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || std::size_t(info.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || data.size() + std::size_t(n) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return data;
}

} // namespace

std::filesystem::path ClaudeEventFolder::defaultDirectory() {
    return Brand::stateDir() / "events";
}

std::vector<std::filesystem::path> ClaudeEventFolder::pendingFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(directory_, error);
    if (error) return files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::size_t ClaudeEventFolder::deliverPending(const std::function<void(const ClaudeEvent&)>& onEvent) const {
    std::size_t delivered = 0;
    for (const auto& file : pendingFiles()) {
        auto event = parse(file);
        // Deleted before the event is handed on, so that a handler that
        // runs a nested delivery cannot see the same file again.
        ::unlink(file.c_str());
        if (event && onEvent) {
            onEvent(*event);
            ++delivered;
        }
    }
    return delivered;
}

void ClaudeEventFolder::discardPending() const {
    for (const auto& file : pendingFiles())
        ::unlink(file.c_str());
}

std::optional<ClaudeEvent> ClaudeEventFolder::parse(const std::filesystem::path& file) {
    auto data = readRegularFile(file, maxEventBytes);
    if (!data) return std::nullopt;
    return ClaudeEvent::parse(*data);
}

} // namespace korvid
