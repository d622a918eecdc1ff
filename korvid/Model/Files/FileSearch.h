#pragma once
// The name search of the file sidebar: a flat index of a folder's files,
// built once in the background, scored against the typed text, and the hits
// shown as a small tree of their own.

#include "korvid/Model/Files/FileNode.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

// The index: relative paths ("src/main.cpp") in walk order, with their
// lower-cased forms kept beside them so that a keystroke only compares.
struct FileIndex {
    std::vector<std::string> paths;
    std::vector<std::string> lowered;
    std::vector<std::uint32_t> nameStart; // where the file name starts in `lowered`
    // True when the walk stopped at its cap.
    bool truncated = false;

    void add(std::string path);
    std::size_t size() const { return paths.size(); }
};

class SearchNode {
public:
    std::string name;
    std::string relativePath; // components from the root joined by "/"
    bool isDirectory = false;
    std::vector<std::unique_ptr<SearchNode>> children;
    bool isExpanded = true;

    // Folders first, then names in the user's locale, case-insensitively; every level.
    void sortRecursively();

    static void sortLevel(std::vector<std::unique_ptr<SearchNode>>& nodes);
    static std::vector<TreeRow>
    visibleRows(const std::vector<std::unique_ptr<SearchNode>>& nodes, const std::filesystem::path& rootURL,
                int depth = 0, const std::optional<std::filesystem::path>& parent = std::nullopt);
    static SearchNode* node(const std::filesystem::path& url,
                            const std::vector<std::unique_ptr<SearchNode>>& nodes,
                            const std::filesystem::path& rootURL);
};

namespace FileSearch {

constexpr std::size_t defaultMaxEntries = 20000;
constexpr std::size_t maxResults = 200;

// Walks `root` depth first, leaving out hidden and excluded names (and not
// descending into them).  Symbolic links are never followed: a link is an
// entry like a file.  Every file and every folder walked counts toward
// `maxEntries`, so that a tree of empty folders ends as surely as one of
// files.  Stops early when `cancel` becomes true.  An unreadable root gives
// an empty index.
FileIndex index(const std::filesystem::path& root, std::size_t maxEntries = defaultMaxEntries,
                const std::atomic<bool>* cancel = nullptr);

// Lower-cased as the index compares (full Unicode case folding to lower case).
std::string lowered(std::string_view text);

// Scores: 3 when the file name starts with the trimmed, lower-cased query,
// 2 when the file name contains it, 1 when the path does.  Highest first,
// then shorter paths (in characters), then index order; at most 200.
std::vector<std::string> match(std::string_view query, const FileIndex& index);

// The hits as a tree of folders and files, every level sorted.
std::vector<std::unique_ptr<SearchNode>> tree(const std::vector<std::string>& results);

} // namespace FileSearch

} // namespace korvid
