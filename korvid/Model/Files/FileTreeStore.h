#pragma once
// The model behind one project's file sidebar: the lazily loaded tree of the
// project folder, kept current by a debounced reload whenever the folder
// watcher reports a change, and the name search with its background index.
// Main thread only.

#include "korvid/Model/Files/FileNode.h"
#include "korvid/Model/Files/FileSearch.h"
#include "korvid/Model/Files/FileTasks.h"
#include "korvid/Model/Files/TreeRows.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvid {

class FileTreeStore {
public:
    static constexpr std::chrono::milliseconds reloadDelay{300};
    static constexpr std::chrono::milliseconds reloadMaxWait{1500};

    FileTreeStore(std::filesystem::path rootURL, FileTasks& tasks);
    ~FileTreeStore();
    FileTreeStore(const FileTreeStore&) = delete;
    FileTreeStore& operator=(const FileTreeStore&) = delete;

    const std::filesystem::path& rootURL() const { return rootURL_; }
    FileNode& root() { return root_; }

    // A watcher saw a change somewhere below the root: reload soon.
    void noteDirectoryChange();
    // Reload now (the reload button, or after lost change notices).
    void refresh();

    void search(std::string text);
    const std::string& query() const { return query_; }
    const std::vector<std::string>& results() const { return results_; }
    const std::vector<std::unique_ptr<SearchNode>>& resultTree() const { return resultTree_; }
    bool indexing() const { return indexing_; }
    bool hasIndex() const { return index_ != nullptr; }

    // While the typed text is not empty, the search tree's rows.
    bool searchMode() const { return !query_.empty(); }
    std::vector<TreeRow> visibleRows() const;
    // The same rows, compact (what the sidebar keeps); they hold until the next change.
    TreeRows rows() const;
    void setExpanded(const std::filesystem::path& url, bool expanded);

    std::vector<std::filesystem::path> loadedDirectories() const;

    // The rows, the search state or the set of loaded folders changed.
    std::function<void()> onChange;

private:
    void reload();
    void startIndexing();
    void showResults();
    void changed();

    std::filesystem::path rootURL_;
    FileTasks& tasks_;
    FileNode root_;
    std::string query_;
    std::vector<std::string> results_;
    std::vector<std::unique_ptr<SearchNode>> resultTree_;
    bool indexing_ = false;
    std::shared_ptr<const FileIndex> index_;
    // Bumped by every reload: an index built before it is stale.
    std::uint64_t generation_ = 0;
    Debounce reloadDebounce_;
    // Checked on the main thread by work handed back from the index build.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<bool>> cancelIndex_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace korvid
