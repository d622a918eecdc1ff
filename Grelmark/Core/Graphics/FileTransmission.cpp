/*
 * Reads image bytes that a command names: a local file, a temporary file or a POSIX shared-memory
 * object. read checks the name and dispatches on the medium. File paths are resolved with realpath
 * and screened by prefix before open. Both media pass fstat and range before any byte is copied,
 * and every refusal or failure returns nullopt.
 */
#include "Grelmark/Core/Graphics/FileTransmission.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grelmark {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Only the last path component is searched, so a marker in a directory name does not count.
bool hasMarker(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.find(FileTransmission::marker) != std::string::npos;
}

// TMPDIR is resolved the same way as the file path so the two can be compared, and the added slash
// stops a sibling whose name merely starts with the same text from matching.
bool isTemporary(const std::string& resolved) {
    if (startsWith(resolved, "/tmp/") || startsWith(resolved, "/dev/shm/")) return true;
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp) return false;
    char real[PATH_MAX];
    if (!::realpath(tmp, real)) return false;
    return startsWith(resolved, (std::string(real) + "/").c_str());
}

// The range [offset, offset + size) of an object of `total` bytes, capped.
bool range(int64_t total, int64_t offset, int64_t size, size_t& from, size_t& count) {
    // A size of 0 means up to the end. For example, total 100, offset 90 and size 50 give from 90
    // and count 10. An empty object or an offset at or past the end fails, and a count over
    // maxReadBytes fails instead of being cut short.
    if (total <= 0 || offset < 0 || size < 0 || offset >= total) return false;
    const int64_t end = size == 0 ? total : std::min(total, offset + size);
    if (end - offset > int64_t(FileTransmission::maxReadBytes)) return false;
    from = size_t(offset);
    count = size_t(end - offset);
    return true;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& name, bool temporary, int64_t offset,
                                             int64_t size) {
    char real[PATH_MAX];
    if (!::realpath(name.c_str(), real)) return std::nullopt;
    const std::string resolved = real;
    // The prefixes are tested on the resolved path, so a link pointing into /proc or /sys is
    // refused as well.
    if (startsWith(resolved, "/proc/") || startsWith(resolved, "/sys/") ||
        (startsWith(resolved, "/dev/") && !startsWith(resolved, "/dev/shm/")))
        return std::nullopt;
    // A temporary read needs a temporary location and the marker in both the given and the
    // resolved base name, because the resolved name is the one that gets unlinked.
    if (temporary && (!isTemporary(resolved) || !hasMarker(name) || !hasMarker(resolved)))
        return std::nullopt;
    // No link at the last step, and no waiting on a FIFO or device.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat st {};
    size_t from = 0, count = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && range(st.st_size, offset, size, from, count)) {
        std::vector<uint8_t> bytes(count);
        size_t done = 0;
        // pread is retried on EINTR and stops at end of file or on error, so a file that shrank
        // yields the bytes that were still there.
        while (done < count) {
            const ssize_t n = ::pread(fd, bytes.data() + done, count - done, off_t(from + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        bytes.resize(done);
        if (done > 0) result = std::move(bytes);
    }
    ::close(fd);
    // A temporary file is removed once read, only by the name that was
    // checked to carry the marker.
    if (temporary && result) ::unlink(resolved.c_str());
    return result;
}

std::optional<std::vector<uint8_t>> readSharedMemory(const std::string& name, int64_t offset, int64_t size) {
    // The name must be one leading slash followed by at least one character and no further slash.
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos) return std::nullopt;
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat st {};
    size_t from = 0, count = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && range(st.st_size, offset, size, from, count)) {
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const auto* bytes = static_cast<const uint8_t*>(map);
            result = std::vector<uint8_t>(bytes + from, bytes + from + count);
            ::munmap(map, size_t(st.st_size));
        }
    }
    ::close(fd);
    // A marked object is unlinked whether or not the read succeeded.
    if (hasMarker(name)) ::shm_unlink(name.c_str());
    return result;
}

} // namespace

std::optional<std::vector<uint8_t>> FileTransmission::read(char medium, ByteSpan name, int64_t offset,
                                                           int64_t size) {
    if (name.empty() || name.size() >= PATH_MAX) return std::nullopt;
    const std::string text(reinterpret_cast<const char*>(name.data()), name.size());
    // An embedded NUL is refused, because the C calls below would stop at it and open a different
    // name from the one checked.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    switch (medium) {
    case 'f': return readFile(text, false, offset, size);
    case 't': return readFile(text, true, offset, size);
    case 's': return readSharedMemory(text, offset, size);
    default: return std::nullopt;
    }
}

} // namespace grelmark
