#include "korvid/Platform/PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Creates the folders above `path` that are missing; they are the user's
// own, so they are private too.  Failures show when the folder is opened.
void createParents(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
}

} // namespace

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::variant<PrivateFolder, std::string> PrivateFolder::open(const std::string& path) {
    if (path.empty()) return std::string("no folder given");
    createParents(path);
    const bool created = ::mkdir(path.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) return path + ": " + std::strerror(errno);
    // The last component is never followed: a link planted there is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return path + ": a symbolic link, not a folder";
        return path + ": " + std::strerror(error);
    }
    PrivateFolder folder(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return path + ": not a folder";
    if (info.st_uid != ::geteuid())
        return path + ": owned by user " + std::to_string(info.st_uid) + ", not by this user";
    // The umask may have taken bits from a folder made here; put them back.
    if (created && (info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) == 0) info.st_mode = S_IFDIR | 0700;
    if ((info.st_mode & 077) != 0)
        return path + ": mode " + octal(info.st_mode) + " lets others in (want 0700)";
    return folder;
}

} // namespace korvid
