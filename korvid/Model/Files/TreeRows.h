#pragma once
// The rows a file sidebar shows, kept small: a row of the file tree is a
// pointer to its node and a depth, so a folder of 100,000 files gives
// 100,000 small entries, and a row's path is made only when it is asked for.
// Rows of the search tree (a few hundred at most) are kept whole.  The rows
// of the file tree point into it: they hold until the tree changes.

#include "korvid/Model/Files/FileNode.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace korvid {

class TreeRows {
public:
    TreeRows() = default;
    // The loaded children of `root`, and of expanded folders below them.
    static TreeRows of(const FileNode& root, int depth = 0);
    static TreeRows of(std::vector<TreeRow> rows);

    std::size_t size() const { return nodes_.empty() ? rows_.size() : nodes_.size(); }
    bool empty() const { return size() == 0; }

    TreeRow operator[](std::size_t i) const;
    std::vector<TreeRow> all() const;

    // Cheap reads for drawing a row.
    std::string_view name(std::size_t i) const;
    std::string_view path(std::size_t i) const;
    bool isDirectory(std::size_t i) const;
    bool isExpanded(std::size_t i) const;
    int depth(std::size_t i) const;

    // The row showing `url`, if any.
    std::optional<std::size_t> indexOf(const std::filesystem::path& url) const;

private:
    struct NodeRow {
        const FileNode* node;
        const FileNode* parent; // null at depth 0
        int depth;
    };
    void append(const FileNode& folder, int depth);

    std::vector<NodeRow> nodes_;
    std::vector<TreeRow> rows_;
};

} // namespace korvid
