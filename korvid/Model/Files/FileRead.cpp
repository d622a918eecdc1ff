/*
 * Reads at most a cap of a regular file's bytes and otherwise reports why nothing came back; e.g.
 * a 1 MiB cap on a 5 MiB file gives truncated() true.
 */
#include "korvid/Model/Files/FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

FileRead FileRead::read(const std::filesystem::path& path, std::size_t cap) {
    FileRead result;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? Status::missing : Status::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        // A failed fstat leaves the default unreadable status.
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result.status = Status::notRegular;
        return result;
    }
    result.totalSize = std::uint64_t(info.st_size);
    std::size_t want = std::size_t(std::min<std::uint64_t>(result.totalSize, cap));
    result.bytes.resize(want);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, result.bytes.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            // A read error drops what was read and leaves the status unreadable.
            result.bytes.clear();
            return result;
        }
        if (n == 0) break; // shrank while we read
        got += std::size_t(n);
    }
    ::close(fd);
    result.bytes.resize(got);
    // A file that shrank during the read is reported at the size actually read, so truncated()
    // stays false.
    if (got < want) result.totalSize = got;
    result.status = Status::ok;
    return result;
}

} // namespace korvid
