/*
 * Finds project files by name. index walks the folder tree depth first into a FileIndex of
 * relative file paths and their lowercased copies. match ranks those paths against a query, and
 * tree turns the ranked paths back into a nested SearchNode tree, sorted folders first.
 * visibleRows flattens that tree into rows through expanded folders, and node finds one node by
 * its full path.
 */
#include "korvid/Model/Files/FileSearch.h"

#include "korvid/Model/Files/FileTreeFilter.h"
#include "korvid/Model/Files/NameOrder.h"
#include "korvid/Model/Support/Text.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace korvid {

namespace {

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes, counts as one.
std::size_t characterCount(std::string_view s) {
    std::size_t count = 0;
    for (unsigned char c : s)
        count += (c & 0xc0) != 0x80;
    return count;
}

} // namespace

void FileIndex::add(std::string path) {
    auto low = FileSearch::lowered(path);
    auto slash = low.rfind('/');
    // The name's start is found in the lowered text, whose length can differ from the path's for
    // non-ASCII names, so it indexes lowered only. The three vectors stay parallel by position.
    nameStart.push_back(slash == std::string::npos ? 0 : std::uint32_t(slash + 1));
    lowered.push_back(std::move(low));
    paths.push_back(std::move(path));
}

void SearchNode::sortLevel(std::vector<std::unique_ptr<SearchNode>>& nodes) {
    // Folders first, then the name order; stable, so equal names keep their insertion order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        if (a->isDirectory != b->isDirectory) return a->isDirectory;
        return NameOrder::less(a->name, b->name);
    });
    for (auto& node : nodes)
        node->sortRecursively();
}

void SearchNode::sortRecursively() {
    sortLevel(children);
}

std::vector<TreeRow> SearchNode::visibleRows(const std::vector<std::unique_ptr<SearchNode>>& nodes,
                                             const std::filesystem::path& rootURL, int depth,
                                             const std::optional<std::filesystem::path>& parent) {
    std::vector<TreeRow> rows;
    for (const auto& node : nodes) {
        auto url = rootURL / node->relativePath;
        // Top-level rows carry no parent, even when one is passed.
        rows.push_back({url, node->isDirectory, node->isExpanded, depth, depth > 0 ? parent : std::nullopt});
        // A collapsed folder contributes only its own row.
        if (node->isDirectory && node->isExpanded) {
            auto below = visibleRows(node->children, rootURL, depth + 1, url);
            rows.insert(rows.end(), std::make_move_iterator(below.begin()),
                        std::make_move_iterator(below.end()));
        }
    }
    return rows;
}

SearchNode* SearchNode::node(const std::filesystem::path& url,
                             const std::vector<std::unique_ptr<SearchNode>>& nodes,
                             const std::filesystem::path& rootURL) {
    for (const auto& node : nodes) {
        // A linear, depth-first search that also looks into collapsed folders; the first match
        // wins.
        if (rootURL / node->relativePath == url) return node.get();
        if (auto* hit = SearchNode::node(url, node->children, rootURL)) return hit;
    }
    return nullptr;
}

namespace FileSearch {

std::string lowered(std::string_view text) {
    bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // ASCII text changes only A-Z; anything else goes through ICU lowering of the whole string.
    if (ascii) {
        std::string out(text);
        for (auto& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
        .toLower()
        .toUTF8String(out);
    return out;
}

FileIndex index(const std::filesystem::path& root, std::size_t maxEntries, const std::atomic<bool>* cancel) {
    FileIndex result;
    std::size_t walked = 0;
    // Folders still to read, as relative paths ("" for the root); a stack,
    // so the walk is depth first.
    std::vector<std::string> pending{""};
    std::vector<std::string> below;
    while (!pending.empty()) {
        // Cancellation is seen only between folders, so a large folder is read to its end first.
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        std::string relative = std::move(pending.back());
        pending.pop_back();
        auto directory = relative.empty() ? root : root / relative;
        // The root may be reached through a link; nothing below it is.
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (relative.empty() ? 0 : O_NOFOLLOW);
        int fd = ::open(directory.c_str(), flags);
        if (fd < 0) continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        below.clear();
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name(entry->d_name);
            if (FileTreeFilter::isLeftOut(name)) continue;
            // Every entry the filter keeps, folders included, counts toward maxEntries. Reaching
            // it marks the result truncated and ends the whole walk, not just this folder.
            if (walked >= maxEntries) {
                result.truncated = true;
                break;
            }
            ++walked;
            // A symbolic link has its own entry type, and the fallback stat does not follow it
            // either, so a link is indexed as a file and never walked into.
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isDirectory =
                    ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            std::string path = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
            // Folders are not entries of the index; only files are.
            if (isDirectory)
                below.push_back(std::move(path));
            else
                result.add(std::move(path));
        }
        ::closedir(dir);
        if (result.truncated) break;
        // Reversed, so that the folders are walked in the order they were read.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return result;
}

std::vector<std::string> match(std::string_view query, const FileIndex& index) {
    auto q = lowered(text::trimWhitespaceAndNewlines(query));
    if (q.empty()) return {};
    struct Hit {
        int score;
        std::size_t length;
        std::size_t position;
    };
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < index.size(); ++i) {
        std::string_view path = index.lowered[i];
        std::string_view name = path.substr(index.nameStart[i]);
        int score = 0;
        // A name that starts with the query scores 3 and a name that contains it scores 2. A match
        // only elsewhere in the path scores 1. For example, "read" gives readme.md 3 and
        // src/fileread.cpp 2.
        if (name.starts_with(q))
            score = 3;
        else if (name.find(q) != std::string_view::npos)
            score = 2;
        else if (path.find(q) != std::string_view::npos)
            score = 1;
        // Length is counted in characters of the original path, so within a score shorter paths
        // come first, then index order.
        if (score > 0) hits.push_back({score, characterCount(index.paths[i]), i});
    }
    auto better = [](const Hit& a, const Hit& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.length != b.length) return a.length < b.length;
        return a.position < b.position;
    };
    std::size_t keep = std::min(hits.size(), maxResults);
    // Only the best maxResults are put in order; the rest are dropped unsorted.
    std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(keep), hits.end(), better);
    std::vector<std::string> results;
    results.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i)
        results.push_back(index.paths[hits[i].position]);
    return results;
}

std::vector<std::unique_ptr<SearchNode>> tree(const std::vector<std::string>& results) {
    std::vector<std::unique_ptr<SearchNode>> top;
    for (const auto& path : results) {
        std::vector<std::string_view> parts;
        std::string_view rest = path;
        while (!rest.empty()) {
            auto slash = rest.find('/');
            auto part = rest.substr(0, slash);
            // Empty parts from doubled or edge slashes are dropped, so "a//b" gives a and b.
            if (!part.empty()) parts.push_back(part);
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        auto* level = &top;
        std::string soFar;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Every part but the last is a folder.
            bool isDirectory = i + 1 < parts.size();
            if (!soFar.empty()) soFar += '/';
            soFar += parts[i];
            auto it = std::find_if(level->begin(), level->end(), [&](const auto& node) {
                // A folder and a file of the same name at one level stay separate nodes.
                return node->name == parts[i] && node->isDirectory == isDirectory;
            });
            if (it == level->end()) {
                auto node = std::make_unique<SearchNode>();
                node->name = std::string(parts[i]);
                node->relativePath = soFar;
                node->isDirectory = isDirectory;
                level->push_back(std::move(node));
                it = level->end() - 1;
            }
            level = &(*it)->children;
        }
    }
    // Nodes were appended in match order; the sort puts each level into display order.
    SearchNode::sortLevel(top);
    return top;
}

} // namespace FileSearch

} // namespace korvid
