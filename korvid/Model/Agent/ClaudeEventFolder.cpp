#include "korvid/Model/Agent/ClaudeEventFolder.h"

#include "korvid/Model/Support/Brand.h"
#include "korvid/Model/Support/RegularFile.h"

#include <algorithm>
#include <unistd.h>

namespace korvid {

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
    // A planted link must not make us read (and report) some other file.
    auto data = RegularFile::read(file, maxEventBytes, RegularFile::Links::refuse);
    if (!data) return std::nullopt;
    return ClaudeEvent::parse(*data);
}

} // namespace korvid
