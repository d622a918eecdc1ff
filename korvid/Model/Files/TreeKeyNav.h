#pragma once
// What an arrow key does in the file tree, from the rows on screen.

#include "korvid/Model/Files/FileNode.h"
#include "korvid/Model/Files/TreeRows.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace korvid::TreeKeyNav {

enum class Move { up, down, left, right };

struct Action {
    enum class Kind { select, expand, collapse, none };
    Kind kind = Kind::none;
    std::filesystem::path url;

    bool operator==(const Action&) const = default;
};

Action action(Move move, const std::optional<std::filesystem::path>& current, const TreeRows& rows);
Action action(Move move, const std::optional<std::filesystem::path>& current,
              const std::vector<TreeRow>& rows);

} // namespace korvid::TreeKeyNav
