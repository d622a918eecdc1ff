#include "korvid/Model/Files/FileNode.h"

#include "korvid/Model/Files/FileTreeFilter.h"
#include "korvid/Model/Files/NameOrder.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace korvid {

namespace {

// Folders first, then names.  When every name is printable ASCII (nearly
// always) the names' order keys are made once and compared as bytes;
// otherwise each comparison goes through the name order.
void sortEntries(std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) {
        auto key = NameOrder::asciiKey(entry.name);
        if (!key) {
            keys.clear();
            break;
        }
        keys.push_back(std::move(*key));
    }
    if (keys.size() != entries.size() || entries.empty()) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const DirectoryEntry& a, const DirectoryEntry& b) {
                             if (a.isDirectory != b.isDirectory) return a.isDirectory;
                             return NameOrder::less(a.name, b.name);
                         });
        return;
    }
    std::vector<std::uint32_t> order(entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (entries[a].isDirectory != entries[b].isDirectory) return entries[a].isDirectory;
        return keys[a] < keys[b];
    });
    std::vector<DirectoryEntry> sorted;
    sorted.reserve(entries.size());
    for (auto i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

} // namespace

std::vector<DirectoryEntry> listDirectory(const std::filesystem::path& directory) {
    std::vector<DirectoryEntry> entries;
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return entries;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (FileTreeFilter::isLeftOut(name)) continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isDirectory =
                ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back({std::string(name), isDirectory});
    }
    ::closedir(dir);
    sortEntries(entries);
    return entries;
}

FileNode::FileNode(std::filesystem::path url, bool isDirectory)
    : url_(std::move(url)), isDirectory_(isDirectory) {}

const std::vector<std::unique_ptr<FileNode>>& FileNode::children() const {
    static const std::vector<std::unique_ptr<FileNode>> none;
    return children_ ? *children_ : none;
}

void FileNode::loadChildren(bool force) {
    if (!isDirectory_ || (children_ && !force)) return;
    auto entries = listDirectory(url_);
    std::vector<std::unique_ptr<FileNode>> nodes;
    nodes.reserve(entries.size());
    // Joined by hand: path's operator/ checks and reallocates for each of
    // what may be 100,000 names.
    std::string prefix = url_.native();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    for (auto& entry : entries) {
        std::string full;
        full.reserve(prefix.size() + entry.name.size());
        full += prefix;
        full += entry.name;
        nodes.push_back(
            std::make_unique<FileNode>(std::filesystem::path(std::move(full)), entry.isDirectory));
    }
    children_ = std::move(nodes);
}

void FileNode::reloadLoaded() {
    if (!isDirectory_ || !children_) return;
    // Keyed by views of the old nodes' own paths: they stay on the heap
    // while the map lives, so a folder of 100,000 files copies no names.
    std::unordered_map<std::string_view, std::unique_ptr<FileNode>> old;
    old.reserve(children_->size());
    for (auto& child : *children_) {
        std::string_view key = child->url_.native();
        old.emplace(key, std::move(child));
    }
    loadChildren(true);
    for (auto& child : *children_) {
        auto it = old.find(std::string_view(child->url_.native()));
        // A name that changed between folder and file is a new node.
        if (it != old.end() && it->second->isDirectory_ == child->isDirectory_) child = std::move(it->second);
        child->reloadLoaded();
    }
}

void FileNode::toggle() {
    if (!isDirectory_) return;
    if (!isExpanded_) loadChildren();
    isExpanded_ = !isExpanded_;
}

void FileNode::setExpanded(bool expanded) {
    if (isDirectory_ && expanded != isExpanded_) toggle();
}

FileNode* FileNode::node(const std::filesystem::path& url) {
    if (url_ == url) return this;
    if (!isDirectory_ || !children_) return nullptr;
    const auto& mine = url_.native();
    const auto& theirs = url.native();
    if (theirs.size() <= mine.size() || theirs.compare(0, mine.size(), mine) != 0 ||
        theirs[mine.size()] != '/')
        return nullptr;
    for (auto& child : *children_)
        if (auto* hit = child->node(url)) return hit;
    return nullptr;
}

std::vector<TreeRow> FileNode::visibleRows(int depth) const {
    std::vector<TreeRow> rows;
    appendVisibleRows(rows, depth);
    return rows;
}

void FileNode::appendVisibleRows(std::vector<TreeRow>& rows, int depth) const {
    if (!children_) return;
    rows.reserve(rows.size() + children_->size());
    for (const auto& child : *children_) {
        TreeRow row{child->url_, child->isDirectory_, child->isExpanded_, depth, std::nullopt};
        if (depth > 0) row.parent = url_;
        rows.push_back(std::move(row));
        if (child->isDirectory_ && child->isExpanded_) child->appendVisibleRows(rows, depth + 1);
    }
}

void FileNode::appendLoadedDirectories(std::vector<std::filesystem::path>& out) const {
    if (!isDirectory_ || !children_) return;
    out.push_back(url_);
    for (const auto& child : *children_)
        if (child->isDirectory_) child->appendLoadedDirectories(out);
}

} // namespace korvid
