#pragma once
// Watches one folder with inotify on the Qt event loop and reports the
// names of entries that were written or moved in.  The folder is created
// (private to the user) when missing; when it is deleted or moved away it
// is created and watched again, and the change callback runs with no names
// so that the owner rescans.

#include <QSocketNotifier>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvid {

class DirectoryWatch {
public:
    using Callback = std::function<void(const std::vector<std::string>& names)>;

    DirectoryWatch(std::filesystem::path directory, Callback onChange);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // False when inotify or the folder is unavailable.
    bool start();
    void stop();
    bool watching() const { return fd_ >= 0; }
    const std::filesystem::path& directory() const { return directory_; }

private:
    bool addWatch();
    void readEvents();

    std::filesystem::path directory_;
    Callback onChange_;
    int fd_ = -1;
    int wd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace korvid
