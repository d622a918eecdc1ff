/*
 * Backs the sidebar rows either with pointers into a FileNode tree (nodes_) or with whole TreeRow
 * values (rows_). Every accessor picks its backing by checking nodes_.empty(). of(root) walks the
 * tree depth-first into nodes_, so the order matches the screen, while of(rows) keeps the given
 * vector as it is. operator[] and all() build full TreeRow values, url and parent included, only
 * when asked.
 */
#include "korvid/Model/Files/TreeRows.h"

namespace korvid {

TreeRows TreeRows::of(const FileNode& root, int depth) {
    TreeRows rows;
    rows.append(root, depth);
    return rows;
}

TreeRows TreeRows::of(std::vector<TreeRow> rows) {
    TreeRows out;
    out.rows_ = std::move(rows);
    return out;
}

void TreeRows::append(const FileNode& folder, int depth) {
    const auto& children = folder.children();
    nodes_.reserve(nodes_.size() + children.size());
    // Rows at depth 0 get no parent, so the folder passed as the root, which is not itself a row,
    // is never offered as a parent.
    const FileNode* parent = depth > 0 ? &folder : nullptr;
    for (const auto& child : children) {
        nodes_.push_back({&child, parent, depth});
        // Recursing right after pushing the child puts an expanded folder's descendants directly
        // below it. For example, expanded a holding b, then sibling c, gives the rows a(0), b(1),
        // c(0).
        if (child.isDirectory() && child.isExpanded()) append(child, depth + 1);
    }
}

TreeRow TreeRows::operator[](std::size_t i) const {
    if (nodes_.empty()) return rows_[i];
    const auto& r = nodes_[i];
    TreeRow row{r.node->url(), r.node->isDirectory(), r.node->isExpanded(), r.depth, std::nullopt};
    if (r.parent) row.parent = r.parent->url();
    return row;
}

std::vector<TreeRow> TreeRows::all() const {
    if (nodes_.empty()) return rows_;
    std::vector<TreeRow> out;
    out.reserve(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        out.push_back((*this)[i]);
    return out;
}

std::string_view TreeRows::name(std::size_t i) const {
    if (nodes_.empty()) {
        const auto& native = rows_[i].url.native();
        auto slash = native.rfind('/');
        // The text after the last '/', so "/x/y" gives "y". A path with no slash, or one ending in
        // '/', is returned whole.
        return slash == std::string::npos || slash + 1 == native.size()
                   ? std::string_view(native)
                   : std::string_view(native).substr(slash + 1);
    }
    return nodes_[i].node->name();
}

std::string_view TreeRows::path(std::size_t i) const {
    return nodes_.empty() ? std::string_view(rows_[i].url.native())
                          : std::string_view(nodes_[i].node->path());
}

bool TreeRows::isDirectory(std::size_t i) const {
    return nodes_.empty() ? rows_[i].isDirectory : nodes_[i].node->isDirectory();
}

bool TreeRows::isExpanded(std::size_t i) const {
    return nodes_.empty() ? rows_[i].isExpanded : nodes_[i].node->isExpanded();
}

int TreeRows::depth(std::size_t i) const {
    return nodes_.empty() ? rows_[i].depth : nodes_[i].depth;
}

// A linear scan comparing native path text exactly, so "a/b" and "a/b/" are different rows; a
// duplicate path resolves to its first row.
std::optional<std::size_t> TreeRows::indexOf(const std::filesystem::path& url) const {
    const std::string_view wanted = url.native();
    for (std::size_t i = 0; i < size(); ++i)
        if (path(i) == wanted) return i;
    return std::nullopt;
}

} // namespace korvid
