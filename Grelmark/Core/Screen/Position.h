#pragma once
// A cell position, ordered by row and then by column.

#include <compare>

namespace grelmark {

struct Position {
    int col = 0;
    int row = 0;

    friend constexpr bool operator==(const Position&, const Position&) = default;
    friend constexpr std::strong_ordering operator<=>(const Position& a, const Position& b) {
        if (auto byRow = a.row <=> b.row; byRow != 0) return byRow;
        return a.col <=> b.col;
    }
};

} // namespace grelmark
