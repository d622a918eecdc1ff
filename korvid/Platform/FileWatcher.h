#pragma once
// Follows one file for the viewer.  It watches the file's folder (one
// inotify watch) for anything that happens to the file's name: writes,
// attribute changes, an editor's save by replacing the file, deletion and
// creation again, whenever that comes.  Changes reach `onChange` on the main
// thread 0.2 s after the last one, and at most 1 s after the first of a
// stream.  When the folder itself goes, it is looked for again every 0.3 s.

#include "korvid/Model/Files/FileTasks.h"

#include <QSocketNotifier>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace korvid {

class FileWatcher {
public:
    static constexpr std::chrono::milliseconds changeDelay{200};
    static constexpr std::chrono::milliseconds changeMaxWait{1000};
    static constexpr std::chrono::milliseconds folderRetry{300};

    FileWatcher(std::filesystem::path path, FileTasks& tasks, std::function<void()> onChange);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool watching() const { return wd_ >= 0; }

private:
    void addWatch();
    void readEvents();

    std::filesystem::path path_;
    std::string name_;
    std::function<void()> onChange_;
    Debounce debounce_;
    int fd_ = -1;
    int wd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
};

} // namespace korvid
