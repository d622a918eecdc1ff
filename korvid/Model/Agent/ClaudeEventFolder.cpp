/*
 * Works on the event folder through one directory descriptor per operation. open() checks that the
 * path is a real directory owned by the effective user and makes it private. pendingNames lists
 * the ".json" entries through a duplicate of that descriptor. deliverPending and discardPending
 * then read and unlink each name relative to the same descriptor. No descriptor is kept between
 * calls, and a folder that does not exist yet simply yields no files.
 */
#include "korvid/Model/Agent/ClaudeEventFolder.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Model/Support/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

void refuse(const std::filesystem::path& directory, const char* why) {
    appLog("hooks: 이벤트 폴더 거부 (" + std::string(why) +
           ") — 아무것도 읽거나 지우지 않음: " + directory.string());
}

} // namespace

std::filesystem::path ClaudeEventFolder::defaultDirectory() {
    return Brand::stateDir() / "events";
}

int ClaudeEventFolder::open() const {
    // O_NOFOLLOW fails when the last path component is a symbolic link, and O_DIRECTORY fails when
    // it is anything but a directory, so what opens is the directory itself.
    const int fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A missing folder is the normal state before any hook has run, so it is not logged.
        if (error == ENOENT) return -1;
        struct stat info {};
        // lstat here only chooses the wording of the log line; the open has already failed either
        // way.
        const bool link = ::lstat(directory_.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        refuse(directory_, link ? "symbolic link" : error == ENOTDIR ? "not a directory" : "cannot open");
        return -1;
    }
    struct stat info {};
    // The owner is checked on the open descriptor, not on the path, so it describes the same
    // directory that every later read and delete goes through.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
        refuse(directory_, "owned by another user");
        ::close(fd);
        return -1;
    }
    // Ours, but made by an older hook with the user's umask: make it private.
    if ((info.st_mode & 077) != 0) ::fchmod(fd, 0700);
    return fd;
}

bool ClaudeEventFolder::prepare() const {
    std::error_code ignored;
    // Errors from both create calls are ignored on purpose: a folder that already exists makes
    // mkdir fail harmlessly, and open() alone decides whether the folder is usable.
    std::filesystem::create_directories(directory_.parent_path(), ignored);
    ::mkdir(directory_.c_str(), 0700);
    const int fd = open();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::vector<std::string> ClaudeEventFolder::pendingNames(int fd) const {
    std::vector<std::string> names;
    // fdopendir takes the descriptor over; the caller keeps its own.
    const int listing = ::dup(fd);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // The length test skips an entry named just ".json". Entries of any file type pass here;
        // links among them are refused later, when the file is loaded.
        if (name.size() > 5 && name.ends_with(".json")) names.emplace_back(name);
    }
    ::closedir(dir);
    // Names start with the seconds, so text order is time order as long as the seconds have the
    // same number of digits.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::filesystem::path> ClaudeEventFolder::pendingFiles() const {
    std::vector<std::filesystem::path> files;
    const int fd = open();
    if (fd < 0) return files;
    for (const auto& name : pendingNames(fd))
        files.push_back(directory_ / name);
    ::close(fd);
    return files;
}

std::size_t ClaudeEventFolder::deliverPending(const std::function<void(const ClaudeEvent&)>& onEvent) const {
    const int fd = open();
    if (fd < 0) return 0;
    std::size_t delivered = 0;
    for (const auto& name : pendingNames(fd)) {
        // A planted link must not make us read (and report) some other file.
        auto data = RegularFile::load(name, maxEventBytes, RegularFile::Links::refuse, fd);
        // A file that is too large, unreadable or malformed gives no event, but it is still
        // deleted below.
        auto event = data.ok() ? ClaudeEvent::parse(data.data) : std::nullopt;
        // Deleted before the event is handed on, so that a handler that
        // runs a nested delivery cannot see the same file again.
        ::unlinkat(fd, name.c_str(), 0);
        if (event && onEvent) {
            onEvent(*event);
            ++delivered;
        }
    }
    ::close(fd);
    return delivered;
}

void ClaudeEventFolder::discardPending() const {
    const int fd = open();
    if (fd < 0) return;
    // Names are listed before anything is deleted, so files that arrive during the loop stay for
    // the next call.
    for (const auto& name : pendingNames(fd))
        ::unlinkat(fd, name.c_str(), 0);
    ::close(fd);
}

// Works on any path, outside the folder's owner checks; the link refusal and the maxEventBytes cap
// still apply.
std::optional<ClaudeEvent> ClaudeEventFolder::parse(const std::filesystem::path& file) {
    auto data = RegularFile::read(file, maxEventBytes, RegularFile::Links::refuse);
    if (!data) return std::nullopt;
    return ClaudeEvent::parse(*data);
}

} // namespace korvid
