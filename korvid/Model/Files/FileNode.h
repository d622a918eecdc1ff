#pragma once
// One file or folder of a project's file tree.  A folder's children are read
// from disk on first expansion only; a reload keeps the nodes of the paths
// that still exist, so expansion state and loaded grandchildren survive.
// A loaded folder keeps its children's paths in one buffer beside the nodes,
// so a folder of 100,000 files costs a few allocations, not one per file;
// a path object is made only when asked for.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

struct TreeRow {
    std::filesystem::path url;
    bool isDirectory = false;
    bool isExpanded = false;
    int depth = 0;                               // 0 for the top level
    std::optional<std::filesystem::path> parent; // absent at depth 0

    bool operator==(const TreeRow&) const = default;
};

class FileNode {
public:
    FileNode(const std::filesystem::path& url, bool isDirectory);
    FileNode(FileNode&&) noexcept;
    FileNode& operator=(FileNode&&) noexcept;
    ~FileNode();

    std::filesystem::path url() const { return std::filesystem::path(path_); }
    // The same, as the text it is kept in.
    std::string_view path() const { return path_; }
    std::string_view name() const { return path_.substr(nameStart_); }
    bool isDirectory() const { return isDirectory_; }
    bool isExpanded() const { return isExpanded_; }
    bool isLoaded() const { return children_ != nullptr; }
    // Empty when not loaded.  Nodes move when their folder is reloaded:
    // pointers to them hold until the next reload.
    const std::vector<FileNode>& children() const;

    // Folders only; without `force` a loaded folder is left as it is.
    void loadChildren(bool force = false);
    // Rereads every loaded folder below and including this one.
    void reloadLoaded();
    // Folders only: loads when needed, then flips the expansion.
    void toggle();
    void setExpanded(bool expanded);

    FileNode* node(const std::filesystem::path& url);
    FileNode* node(std::string_view path);
    // Rows of the loaded children, and of expanded folders' children below them.
    std::vector<TreeRow> visibleRows(int depth = 0) const;
    // Every loaded folder, this one included.
    void appendLoadedDirectories(std::vector<std::filesystem::path>& out) const;

private:
    struct Folder;
    FileNode(std::string_view path, std::uint32_t nameStart, bool isDirectory);

    std::string_view path_; // into ownPath_, or into the parent folder's buffer
    std::uint32_t nameStart_ = 0;
    bool isDirectory_ = false;
    bool isExpanded_ = false;
    std::unique_ptr<std::string> ownPath_; // the root's own
    std::unique_ptr<Folder> children_;     // null until loaded
};

} // namespace korvid
