#include "korvid/Model/Files/TreeKeyNav.h"

#include <algorithm>

namespace korvid::TreeKeyNav {

Action action(Move move, const std::optional<std::filesystem::path>& current,
              const std::vector<TreeRow>& rows) {
    using Kind = Action::Kind;
    if (rows.empty()) return {};
    auto at =
        current ? std::find_if(rows.begin(), rows.end(), [&](const TreeRow& r) { return r.url == *current; })
                : rows.end();
    if (at == rows.end()) return {Kind::select, rows.front().url};
    const TreeRow& row = *at;
    switch (move) {
    case Move::up:
        if (at == rows.begin()) return {};
        return {Kind::select, (at - 1)->url};
    case Move::down:
        if (at + 1 == rows.end()) return {};
        return {Kind::select, (at + 1)->url};
    case Move::left:
        if (row.isDirectory && row.isExpanded) return {Kind::collapse, row.url};
        if (row.parent &&
            std::any_of(rows.begin(), rows.end(), [&](const TreeRow& r) { return r.url == *row.parent; }))
            return {Kind::select, *row.parent};
        return {};
    case Move::right:
        if (!row.isDirectory) return {};
        if (!row.isExpanded) return {Kind::expand, row.url};
        if (at + 1 != rows.end() && (at + 1)->depth == row.depth + 1) return {Kind::select, (at + 1)->url};
        return {};
    }
    return {};
}

} // namespace korvid::TreeKeyNav
