/*
 * Checks GraphemeTable, which gives clusters of scalars integer codes. join extends a code by one
 * scalar, intern finds the code for whole text, and cluster reads the scalars back. A single
 * scalar is its own code, and stored clusters get codes from CharData::firstGraphemeCode up. When
 * the table is full, the callback set with setMarkInUse marks the codes still in use and the rest
 * are reclaimed.
 */
#include "Grelmark/Core/Screen/GraphemeTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace grelmark;

namespace {

// cluster may return a view into scratch, so the view is copied into a string before scratch goes
// out of scope.
std::u32string scalars(const GraphemeTable& table, int32_t code) {
    char32_t scratch;
    return std::u32string(table.cluster(code, scratch));
}

} // namespace

TEST(GraphemeTable, JoinsAreFoundByFirstPartAndNextScalar) {
    GraphemeTable table;
    const int32_t acute = table.join(U'e', U'\u0301');
    ASSERT_GE(acute, CharData::firstGraphemeCode);
    // Joining the same pair again returns the existing code rather than a new one.
    EXPECT_EQ(table.join(U'e', U'\u0301'), acute);
    EXPECT_NE(table.join(U'a', U'\u0301'), acute);
    const int32_t twoMarks = table.join(acute, U'\u0323');
    EXPECT_EQ(scalars(table, twoMarks), U"e\u0301\u0323");
    EXPECT_EQ(table.intern(U"e\u0301\u0323"), twoMarks);
    EXPECT_EQ(table.intern(U"x"), int32_t(U'x'));
    // Empty text gives 0, the same value join returns when it refuses.
    EXPECT_EQ(table.intern(U""), 0);
    // A free or unknown code reads as a space, never out of bounds.
    EXPECT_EQ(scalars(table, CharData::firstGraphemeCode + 60000), U" ");
    EXPECT_EQ(scalars(table, -5), U" ");
}

TEST(GraphemeTable, ClustersStopAtTheLengthCap) {
    GraphemeTable table;
    int32_t code = U'e';
    size_t joined = 0;
    for (int i = 0; i < 100; ++i) {
        const int32_t next = table.join(code, U'\u0301');
        if (next == 0) break;
        code = next;
        ++joined;
    }
    // The cap counts the first scalar too, so starting from one letter, maxClusterLength - 1 joins
    // succeed before join returns 0.
    EXPECT_EQ(joined, GraphemeTable::maxClusterLength - 1);
    EXPECT_EQ(scalars(table, code).size(), GraphemeTable::maxClusterLength);
}

TEST(GraphemeTable, AFullTableReusesCodesNoCellCarries) {
    GraphemeTable table;
    std::set<int32_t> onScreen;
    table.setMarkInUse([&](GraphemeTable::Marks& marks) {
        for (int32_t code : onScreen)
            marks.mark(code);
    });
    // Fill the table with distinct clusters; every eighth stays "on screen".
    std::vector<std::pair<int32_t, std::u32string>> kept;
    for (size_t i = 0; i < GraphemeTable::capacity; ++i) {
        // i / 112 picks a first scalar from 0x4E00 on and i % 112 picks a second from 0x300 to
        // 0x36F, so all capacity pairs differ.
        const int32_t code = table.join(0x4E00 + int32_t(i / 112), char32_t(0x300 + i % 112));
        ASSERT_NE(code, 0) << i;
        if (i % 8 == 0) {
            onScreen.insert(code);
            kept.emplace_back(code, scalars(table, code));
        }
    }
    EXPECT_EQ(table.size(), GraphemeTable::capacity);
    EXPECT_EQ(table.reclaimCount(), 0u);

    const int32_t fresh = table.join(U'q', U'\u0301');
    ASSERT_NE(fresh, 0);
    // The first join past capacity calls the mark callback once and frees the unmarked codes.
    EXPECT_EQ(table.reclaimCount(), 1u);
    EXPECT_EQ(scalars(table, fresh), U"q\u0301");
    for (const auto& [code, text] : kept)
        ASSERT_EQ(scalars(table, code), text);
    // A kept cluster is still found, not made twice.
    EXPECT_EQ(table.join(kept[3].second[0], kept[3].second[1]), kept[3].first);
    // Only the kept codes and the fresh one remain after the reclaim.
    EXPECT_EQ(table.size(), kept.size() + 1);
}

TEST(GraphemeTable, ReclaimingIsNotRepeatedForEveryJoinWhenEverythingStays) {
    GraphemeTable table;
    int calls = 0;
    table.setMarkInUse([&](GraphemeTable::Marks& marks) {
        ++calls;
        for (size_t i = 0; i < GraphemeTable::capacity; ++i)
            marks.mark(CharData::firstGraphemeCode + int32_t(i));
    });
    for (size_t i = 0; i < GraphemeTable::capacity; ++i)
        ASSERT_NE(table.join(0x4E00 + int32_t(i / 112), char32_t(0x300 + i % 112)), 0);
    // Every code stays in use: new clusters are refused, and the cells are
    // asked again only after many more joins.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(table.join(U'q', char32_t(0x300 + i % 112)), 0);
    // A reclaim that frees nothing is not repeated on each refused join, so 1000 refusals call the
    // callback at most once.
    EXPECT_LE(calls, 1);
}
