/*
 * Tests TreeKeyNav::action, which maps an arrow key and the current selection to one action on a
 * flattened tree. The action is to select another row, expand or collapse a folder, or do nothing.
 * The rows are the visible tree in display order, each with its depth and parent, and every case
 * is checked against the same rows.
 */
#include "korvid/Model/Files/TreeKeyNav.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

using TreeKeyNav::Action;
using TreeKeyNav::Move;
using Kind = Action::Kind;

TEST(TreeKeyNav, ActionsFromTheRows) {
    // /p/dir (expanded) > /p/dir/empty (expanded, no children), /p/dir/f.txt; /p/closed; /p/top.txt
    std::vector<TreeRow> rows = {
        {"/p/dir", true, true, 0, std::nullopt},
        {"/p/dir/empty", true, true, 1, std::filesystem::path("/p/dir")},
        {"/p/dir/f.txt", false, false, 1, std::filesystem::path("/p/dir")},
        {"/p/closed", true, false, 0, std::nullopt},
        {"/p/top.txt", false, false, 0, std::nullopt},
    };
    struct Case {
        Move move;
        std::optional<std::filesystem::path> current;
        Action expected;
    };
    // Down and up walk the visible rows without wrapping, and an absent selection, or one no
    // longer in the rows, goes to the first row. Left collapses an expanded folder or moves to the
    // parent. Right expands a closed folder or selects the first child. Right does nothing on a
    // file, or on an expanded folder whose next row is not its child.
    std::vector<Case> cases = {
        {Move::down, std::nullopt, {Kind::select, "/p/dir"}},
        {Move::up, std::filesystem::path("/p/gone"), {Kind::select, "/p/dir"}},
        {Move::up, std::filesystem::path("/p/dir"), {}},
        {Move::down, std::filesystem::path("/p/top.txt"), {}},
        {Move::down, std::filesystem::path("/p/dir/f.txt"), {Kind::select, "/p/closed"}},
        {Move::up, std::filesystem::path("/p/closed"), {Kind::select, "/p/dir/f.txt"}},
        {Move::left, std::filesystem::path("/p/dir"), {Kind::collapse, "/p/dir"}},
        {Move::left, std::filesystem::path("/p/dir/f.txt"), {Kind::select, "/p/dir"}},
        {Move::left, std::filesystem::path("/p/top.txt"), {}},
        {Move::right, std::filesystem::path("/p/closed"), {Kind::expand, "/p/closed"}},
        {Move::right, std::filesystem::path("/p/dir"), {Kind::select, "/p/dir/empty"}},
        {Move::right, std::filesystem::path("/p/dir/empty"), {}},
        {Move::right, std::filesystem::path("/p/top.txt"), {}},
    };
    for (const auto& c : cases) {
        auto got = TreeKeyNav::action(c.move, c.current, rows);
        EXPECT_EQ(got.kind, c.expected.kind)
            << int(c.move) << " from " << (c.current ? c.current->string() : "-");
        EXPECT_EQ(got.url, c.expected.url)
            << int(c.move) << " from " << (c.current ? c.current->string() : "-");
    }
    // With no rows there is nothing to select, even when nothing is selected yet.
    EXPECT_EQ(TreeKeyNav::action(Move::down, std::nullopt, std::vector<TreeRow>{}).kind, Kind::none);
}

} // namespace
} // namespace korvid
