#pragma once
// A folder only its owner may enter, for files that hold what the user
// typed.  It is created (with its parents) mode 0700 when missing; an
// existing one is used only when it is a real folder (not a link), owned by
// this user and closed to everyone else.

#include <string>
#include <variant>

namespace korvid {

class PrivateFolder {
public:
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    // The open folder, or why it was refused.
    static std::variant<PrivateFolder, std::string> open(const std::string& path);

    // Open for openat(); valid while this object lives.
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    PrivateFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::string path_;
};

} // namespace korvid
