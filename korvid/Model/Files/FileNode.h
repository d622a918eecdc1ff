#pragma once
// One file or folder of a project's file tree.  A folder's children are read
// from disk on first expansion only; a reload keeps the node objects of the
// paths that still exist, so expansion state and loaded grandchildren survive.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// A folder's listing: hidden and excluded names left out, folders first,
// then by name in the user's locale, case-insensitively.  A symbolic link
// is listed as a file (it is never descended into), an unreadable folder
// lists as empty.
struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
};
std::vector<DirectoryEntry> listDirectory(const std::filesystem::path& directory);

class FileNode {
public:
    FileNode(std::filesystem::path url, bool isDirectory);

    const std::filesystem::path& url() const { return url_; }
    bool isDirectory() const { return isDirectory_; }
    bool isExpanded() const { return isExpanded_; }
    bool isLoaded() const { return children_.has_value(); }
    // Empty when not loaded.
    const std::vector<std::unique_ptr<FileNode>>& children() const;

    // Folders only; without `force` a loaded folder is left as it is.
    void loadChildren(bool force = false);
    // Rereads every loaded folder below and including this one.
    void reloadLoaded();
    // Folders only: loads when needed, then flips the expansion.
    void toggle();
    void setExpanded(bool expanded);

    FileNode* node(const std::filesystem::path& url);
    // Rows of the loaded children, and of expanded folders' children below them.
    std::vector<TreeRow> visibleRows(int depth = 0) const;
    void appendVisibleRows(std::vector<TreeRow>& rows, int depth) const;
    // Every loaded folder, this one included.
    void appendLoadedDirectories(std::vector<std::filesystem::path>& out) const;

private:
    std::filesystem::path url_;
    bool isDirectory_ = false;
    bool isExpanded_ = false;
    std::optional<std::vector<std::unique_ptr<FileNode>>> children_;
};

} // namespace korvid
