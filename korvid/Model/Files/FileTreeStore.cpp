/*
 * Reloads arrive through the debounce or through refresh, and each one clears the index and bumps
 * the generation. A search either clears, waits for a background index build, or matches against
 * the ready index. The build runs on a background thread and hands its result back through post,
 * where a generation mismatch starts a new build if a query is still typed. onChange fires after
 * each step that alters the rows or the search state.
 */
#include "korvid/Model/Files/FileTreeStore.h"

#include "korvid/Model/Support/Text.h"

namespace korvid {

FileTreeStore::FileTreeStore(std::filesystem::path rootURL, FileTasks& tasks)
    : rootURL_(std::move(rootURL)), tasks_(tasks), root_(rootURL_, true),
      reloadDebounce_(tasks, reloadDelay, reloadMaxWait, [this] { reload(); }) {
    root_.setExpanded(true);
}

FileTreeStore::~FileTreeStore() {
    // Stops a running index walk early; the result it still posts is dropped, because alive_ dies
    // with the store.
    cancelIndex_->store(true);
}

void FileTreeStore::noteDirectoryChange() {
    reloadDebounce_.trigger();
}

void FileTreeStore::refresh() {
    // Drops any pending debounced reload so that it does not repeat this one.
    reloadDebounce_.cancel();
    reload();
}

void FileTreeStore::reload() {
    root_.reloadLoaded();
    index_.reset();
    // An index that is being built now is discarded when it arrives, since it was walked before
    // this reload.
    ++generation_;
    if (!query_.empty()) search(query_);
    changed();
}

void FileTreeStore::search(std::string text) {
    query_ = std::move(text);
    // A whitespace-only query empties the results but stays in query_, so searchMode still shows
    // the empty result tree.
    if (text::trimWhitespaceAndNewlines(query_).empty()) {
        results_.clear();
        resultTree_.clear();
        changed();
        return;
    }
    if (!index_) {
        // Only one build runs at a time; later keystrokes only update query_ and are matched when
        // the index lands.
        if (!indexing_) startIndexing();
        changed();
        return;
    }
    showResults();
}

void FileTreeStore::startIndexing() {
    indexing_ = true;
    std::weak_ptr<int> alive = alive_;
    auto cancel = cancelIndex_;
    auto generation = generation_;
    auto root = rootURL_;
    FileTasks* tasks = &tasks_;
    tasks_.background([this, alive, cancel, generation, root, tasks] {
        auto built = std::make_shared<const FileIndex>(
            FileSearch::index(root, FileSearch::defaultMaxEntries, cancel.get()));
        // The store lives and dies on the main thread, so `this` is sound
        // there for as long as `alive` is.
        tasks->post([this, alive, generation, built] {
            if (alive.expired()) return;
            indexing_ = false;
            if (generation != generation_) {
                // A reload came in meanwhile: this index may miss files
                // that are there now.  Build again for the current query.
                if (!text::trimWhitespaceAndNewlines(query_).empty()) startIndexing();
                changed();
                return;
            }
            index_ = built;
            if (!text::trimWhitespaceAndNewlines(query_).empty())
                showResults();
            else
                changed();
        });
    });
}

void FileTreeStore::showResults() {
    results_ = FileSearch::match(query_, *index_);
    resultTree_ = FileSearch::tree(results_);
    changed();
}

std::vector<TreeRow> FileTreeStore::visibleRows() const {
    return rows().all();
}

TreeRows FileTreeStore::rows() const {
    if (searchMode()) return TreeRows::of(SearchNode::visibleRows(resultTree_, rootURL_));
    return TreeRows::of(root_, 0);
}

void FileTreeStore::setExpanded(const std::filesystem::path& url, bool expanded) {
    if (searchMode()) {
        auto* node = SearchNode::node(url, resultTree_, rootURL_);
        // A missing node, a file, or an unchanged state returns without calling onChange.
        if (!node || !node->isDirectory || node->isExpanded == expanded) return;
        node->isExpanded = expanded;
    } else {
        auto* node = root_.node(url);
        if (!node || !node->isDirectory() || node->isExpanded() == expanded) return;
        node->toggle();
    }
    changed();
}

std::vector<std::filesystem::path> FileTreeStore::loadedDirectories() const {
    std::vector<std::filesystem::path> out;
    root_.appendLoadedDirectories(out);
    return out;
}

void FileTreeStore::changed() {
    if (onChange) onChange();
}

} // namespace korvid
