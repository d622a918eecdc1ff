/*
 * Reads a whole file into memory through one descriptor, so the type check, the size check and the
 * read all apply to the same opened object. load opens with openat and rejects anything that is
 * not a regular file or that exceeds maxBytes. It reports why as a Status plus a message ending in
 * the path. read keeps only the bytes or nothing.
 */
#include "korvid/Model/Support/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

RegularFile::Result failure(RegularFile::Status status, const std::filesystem::path& file, std::string what) {
    RegularFile::Result result;
    result.status = status;
    result.error = std::move(what) + ": " + file.string();
    return result;
}

} // namespace

RegularFile::Result RegularFile::load(const std::filesystem::path& file, std::size_t maxBytes, Links links,
                                      int directoryFd) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.  It changes
    // nothing for a regular file.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    // A negative directoryFd resolves relative paths against the working directory. An absolute
    // path ignores the descriptor either way.
    const int fd = ::openat(directoryFd < 0 ? AT_FDCWD : directoryFd, file.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return failure(Status::missing, file, "missing");
        // With O_NOFOLLOW, a final component that is a symbolic link fails with ELOOP. That case
        // is reported as notRegular rather than as a general failure.
        if (error == ELOOP && links == Links::refuse)
            return failure(Status::notRegular, file, "a symbolic link");
        return failure(Status::failed, file, std::strerror(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(Status::failed, file, std::strerror(error));
    }
    // fstat on the open descriptor, not stat on the path, so a FIFO or device opened under the
    // name is rejected before any read.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(Status::notRegular, file, "not a regular file");
    }
    if (std::size_t(info.st_size) > maxBytes) {
        ::close(fd);
        return failure(Status::tooLarge, file, "larger than " + std::to_string(maxBytes) + " bytes");
    }
    Result result;
    // The stat size is only a reservation hint. The loop stops at end of file and applies maxBytes
    // to the bytes actually read.
    result.data.reserve(std::size_t(info.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of failing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failure(Status::failed, file, std::strerror(error));
        }
        if (n == 0) break;
        // The size is checked again while reading: the file may grow.
        if (result.data.size() + std::size_t(n) > maxBytes) {
            ::close(fd);
            return failure(Status::tooLarge, file, "larger than " + std::to_string(maxBytes) + " bytes");
        }
        result.data.append(buffer, std::size_t(n));
    }
    ::close(fd);
    result.status = Status::ok;
    return result;
}

std::optional<std::string> RegularFile::read(const std::filesystem::path& file, std::size_t maxBytes,
                                             Links links) {
    auto result = load(file, maxBytes, links);
    if (!result.ok()) return std::nullopt;
    return std::move(result.data);
}

} // namespace korvid
