/*
 * Reads a whole file through RegularFile and maps its statuses onto AtomicFile's smaller set. It
 * also replaces a file by writing a uniquely named temporary beside the final link target, then
 * syncing it and renaming it over that target. In write the steps run in a fixed order: choose
 * permission bits, write, fsync, close, rename. Any failing step records an errno text and deletes
 * the temporary.
 */
#include "korvid/Model/Support/AtomicFile.h"

#include "korvid/Model/Support/RegularFile.h"
#include "korvid/Model/Support/Uuid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

std::string describe(std::string_view what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// write may accept fewer bytes than asked, so this loops. EINTR is retried, and a zero-byte write
// is turned into EIO so that describe never reads a stale errno.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

// The file that a write to `path` should replace: the final target of a
// chain of symbolic links, so that a linked configuration stays linked.
std::filesystem::path resolveTarget(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path current = path;
    // Stops after 40 hops so that a link cycle cannot loop forever. With the error_code overload,
    // a missing path is simply not a symlink, so a new file is created at the path itself.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(current, error); ++hops) {
        auto target = std::filesystem::read_symlink(current, error);
        if (error) return current;
        // A relative link target is relative to the link's own folder: link /a/b/conf pointing to
        // ../c gives /a/b/../c.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

} // namespace

AtomicFile::ReadResult AtomicFile::read(const std::filesystem::path& path, std::size_t maxBytes) {
    auto loaded = RegularFile::load(path, maxBytes);
    ReadResult result;
    switch (loaded.status) {
    case RegularFile::Status::ok: result.status = ReadStatus::ok; break;
    case RegularFile::Status::missing: result.status = ReadStatus::missing; break;
    case RegularFile::Status::tooLarge: result.status = ReadStatus::tooLarge; break;
    // A FIFO or device and an I/O failure both end up as failed, so the status alone cannot tell
    // them apart.
    case RegularFile::Status::notRegular:
    case RegularFile::Status::failed: result.status = ReadStatus::failed; break;
    }
    result.data = std::move(loaded.data);
    result.error = std::move(loaded.error);
    return result;
}

AtomicFile::WriteResult AtomicFile::write(const std::filesystem::path& path, std::string_view data,
                                          std::optional<unsigned> mode) {
    WriteResult result;
    std::filesystem::path target = resolveTarget(path);
    std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    // The temporary sits in the target's own folder, so the rename stays on one file system and is
    // atomic. The random UUID and O_EXCL stop two writers from sharing one temporary.
    std::filesystem::path temp =
        dir / ("." + target.filename().string() + "." + Uuid::random().toString() + ".tmp");

    // Created with 0666 so that the umask decides a new file's mode, as for
    // any file the user's programs create.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.error = describe("create", temp, errno);
        return result;
    }
    // fail reads errno before close or unlink can change it. It closes fd only while it is still
    // open and deletes the temporary.
    auto fail = [&](std::string_view what, const std::filesystem::path& where) {
        result.error = describe(what, where, errno);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return result;
    };
    struct stat existing {};
    // An explicit mode wins. Otherwise an existing target's bits are copied, and when stat fails
    // (no file yet) the umask-chosen mode stays.
    if (mode) {
        if (::fchmod(fd, *mode & 07777) != 0) return fail("chmod", temp);
    } else if (::stat(target.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return fail("chmod", temp);
    }
    if (!writeAll(fd, data)) return fail("write", temp);
    if (::fsync(fd) != 0) return fail("fsync", temp);
    int closed = ::close(fd);
    // fd is cleared before close's result is checked, so fail does not close it twice. close can
    // report delayed write errors.
    fd = -1;
    if (closed != 0) return fail("close", temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail("rename", target);

    // Make the rename itself durable; a failure here loses nothing already
    // visible, so it is not reported.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    result.ok = true;
    return result;
}

} // namespace korvid
