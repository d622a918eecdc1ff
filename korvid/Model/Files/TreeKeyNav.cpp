/*
 * Turns an arrow key into a select, expand or collapse action on the visible tree rows, finding
 * the current row by its path. An Action with kind none means the key does nothing. The vector
 * overload wraps the rows with TreeRows::of and delegates to the TreeRows overload.
 */
#include "korvid/Model/Files/TreeKeyNav.h"

namespace korvid::TreeKeyNav {

Action action(Move move, const std::optional<std::filesystem::path>& current, const TreeRows& rows) {
    using Kind = Action::Kind;
    if (rows.empty()) return {};
    const auto at = current ? rows.indexOf(*current) : std::nullopt;
    // With no current path, or one no row shows, any of the four keys selects the first row.
    if (!at) return {Kind::select, rows[0].url};
    const std::size_t i = *at;
    switch (move) {
    case Move::up:
        if (i == 0) return {};
        return {Kind::select, rows[i - 1].url};
    case Move::down:
        if (i + 1 == rows.size()) return {};
        return {Kind::select, rows[i + 1].url};
    case Move::left: {
        // Left collapses an expanded folder. Otherwise it moves to the parent, but only when the
        // parent is itself a shown row; depth-0 rows record no parent.
        if (rows.isDirectory(i) && rows.isExpanded(i)) return {Kind::collapse, rows[i].url};
        auto parent = rows[i].parent;
        if (parent && rows.indexOf(*parent)) return {Kind::select, *parent};
        return {};
    }
    case Move::right:
        if (!rows.isDirectory(i)) return {};
        if (!rows.isExpanded(i)) return {Kind::expand, rows[i].url};
        // The first child is the next row only when that row is exactly one level deeper, so an
        // expanded but empty folder gives no action.
        if (i + 1 < rows.size() && rows.depth(i + 1) == rows.depth(i) + 1)
            return {Kind::select, rows[i + 1].url};
        return {};
    }
    return {};
}

Action action(Move move, const std::optional<std::filesystem::path>& current,
              const std::vector<TreeRow>& rows) {
    return action(move, current, TreeRows::of(rows));
}

} // namespace korvid::TreeKeyNav
