/*
 * Tabs are either terminal tabs built from a pane tree, or viewer tabs built from a file path with
 * no root. Title setters notify onChange only on a real change, and displayTitle picks between the
 * custom title, the terminal's title and a default.
 */
#include "korvid/Model/Workspace/TabItem.h"

namespace korvid {

namespace {

// Trailing slashes are trimmed first: "/usr/lib/" gives "lib", "//" gives "/", and "file" gives
// "file".
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

TabItem::TabItem(std::string title, SplitTree<PaneLeaf> root, Uuid focusedLeafID, Uuid id)
    : id(id), root(std::move(root)), focusedLeafID(focusedLeafID), title_(std::move(title)) {}

TabItem::TabItem(ViewerTag, const std::string& path, Uuid id)
    : id(id), focusedLeafID(Uuid::random()), title_(lastPathComponent(path)), viewerPath_(path) {}

std::shared_ptr<TabItem> TabItem::viewer(const std::string& path, Uuid id) {
    // Uses new because make_shared cannot reach the private constructor.
    return std::shared_ptr<TabItem>(new TabItem(ViewerTag{}, path, id));
}

void TabItem::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    changed();
}

void TabItem::setCustomTitle(std::optional<std::string> title) {
    if (title == customTitle_) return;
    customTitle_ = std::move(title);
    changed();
}

std::string TabItem::displayTitle() const {
    // A custom title wins even when it is an empty string.
    if (customTitle_) return *customTitle_;
    if (!title_.empty()) return title_;
    return "터미널";
}

std::vector<std::shared_ptr<PaneLeaf>> TabItem::panes() const {
    // Viewer tabs have no root and give an empty list.
    return root ? root->leaves() : std::vector<std::shared_ptr<PaneLeaf>>{};
}

void TabItem::terminatePanes() const {
    for (const auto& pane : panes())
        pane->terminate();
}

void TabItem::changed() const {
    if (onChange) onChange();
}

} // namespace korvid
