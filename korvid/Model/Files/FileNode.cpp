#include "korvid/Model/Files/FileNode.h"

#include "korvid/Model/Files/DirectoryListing.h"
#include "korvid/Model/Files/TreeRows.h"

#include <unordered_map>

namespace korvid {

// A loaded folder: its children's full paths one after another, and the
// nodes, whose paths point into that buffer.  Both stay where they are for
// as long as the folder is loaded, whatever happens to the node owning it.
struct FileNode::Folder {
    std::string paths;
    std::vector<FileNode> nodes;
};

namespace {

std::uint32_t nameStartOf(std::string_view path) {
    auto slash = path.rfind('/');
    // A root of "/" is its own name.
    if (slash == std::string_view::npos || slash + 1 == path.size()) return 0;
    return std::uint32_t(slash + 1);
}

} // namespace

FileNode::FileNode(const std::filesystem::path& url, bool isDirectory)
    : isDirectory_(isDirectory), ownPath_(std::make_unique<std::string>(url.native())) {
    path_ = *ownPath_;
    nameStart_ = nameStartOf(path_);
}

FileNode::FileNode(std::string_view path, std::uint32_t nameStart, bool isDirectory)
    : path_(path), nameStart_(nameStart), isDirectory_(isDirectory) {}

FileNode::FileNode(FileNode&&) noexcept = default;
FileNode& FileNode::operator=(FileNode&&) noexcept = default;
FileNode::~FileNode() = default;

const std::vector<FileNode>& FileNode::children() const {
    static const std::vector<FileNode> none;
    return children_ ? children_->nodes : none;
}

void FileNode::loadChildren(bool force) {
    if (!isDirectory_ || (children_ && !force)) return;
    const auto listing = DirectoryListing::read(std::string(path_));
    auto folder = std::make_unique<Folder>();
    const bool slash = !path_.empty() && path_.back() == '/';
    const std::size_t prefix = path_.size() + (slash ? 0 : 1);
    folder->paths.reserve(listing.size() * prefix + listing.nameBytes());
    std::vector<std::uint32_t> starts;
    starts.reserve(listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        starts.push_back(std::uint32_t(folder->paths.size()));
        folder->paths += path_;
        if (!slash) folder->paths += '/';
        folder->paths += listing.name(i);
    }
    // Only now that the buffer is complete do views into it hold.
    const std::string_view all = folder->paths;
    folder->nodes.reserve(listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : all.size();
        folder->nodes.push_back(
            FileNode(all.substr(starts[i], end - starts[i]), std::uint32_t(prefix), listing.isDirectory(i)));
    }
    children_ = std::move(folder);
}

void FileNode::reloadLoaded() {
    if (!isDirectory_ || !children_) return;
    // The old folder stays alive until its reused nodes have moved over.
    auto old = std::move(children_);
    std::unordered_map<std::string_view, FileNode*> byPath;
    byPath.reserve(old->nodes.size());
    for (auto& child : old->nodes)
        byPath.emplace(child.path_, &child);
    loadChildren(true);
    for (auto& child : children_->nodes) {
        auto it = byPath.find(child.path_);
        // A name that changed between folder and file is a new node.
        if (it != byPath.end() && it->second->isDirectory_ == child.isDirectory_) {
            FileNode* kept = it->second;
            byPath.erase(it);
            const auto path = child.path_;
            child = std::move(*kept);
            child.path_ = path; // the same text, in the new buffer
        }
        child.reloadLoaded();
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
    return node(std::string_view(url.native()));
}

FileNode* FileNode::node(std::string_view path) {
    if (path_ == path) return this;
    if (!isDirectory_ || !children_ || path_.empty()) return nullptr;
    if (path.size() <= path_.size() || path.substr(0, path_.size()) != path_ ||
        (path[path_.size()] != '/' && path_.back() != '/'))
        return nullptr;
    for (auto& child : children_->nodes)
        if (auto* hit = child.node(path)) return hit;
    return nullptr;
}

std::vector<TreeRow> FileNode::visibleRows(int depth) const {
    return TreeRows::of(*this, depth).all();
}

void FileNode::appendLoadedDirectories(std::vector<std::filesystem::path>& out) const {
    if (!isDirectory_ || !children_) return;
    out.push_back(url());
    for (const auto& child : children_->nodes)
        if (child.isDirectory_) child.appendLoadedDirectories(out);
}

} // namespace korvid
