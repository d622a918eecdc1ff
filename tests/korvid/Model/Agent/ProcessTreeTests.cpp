/*
 * Checks ProcessTree::descendants and children against hand-built snapshot tables of pid, parent
 * pid and name, without touching real processes. The pids helper reduces each result to its pids,
 * so the order can be compared exactly.
 */
#include "korvid/Model/Agent/ProcessTree.h"

#include <gtest/gtest.h>

using namespace korvid;

namespace {

std::vector<std::int32_t> pids(const std::vector<ProcInfo>& infos) {
    std::vector<std::int32_t> out;
    for (const auto& info : infos)
        out.push_back(info.pid);
    return out;
}

} // namespace

TEST(ProcessTree, DescendantsInWalkOrder) {
    using P = std::vector<std::int32_t>;
    //   1 ── 10 (shell) ── 11 (shell) ── 12 (agent)
    //    │               └─ 13 ── 14
    //    └── 20 (other shell) ── 21
    const std::vector<ProcInfo> table = {
        {1, 0, "init"},   {10, 1, "zsh"}, {11, 10, "zsh"}, {12, 11, "claude"},
        {13, 10, "make"}, {14, 13, "cc"}, {20, 1, "zsh"},  {21, 20, "vim"},
    };
    EXPECT_EQ(pids(ProcessTree::descendants({11}, table)), (P{12}));
    EXPECT_EQ(pids(ProcessTree::descendants({12}, table)), (P{}));
    EXPECT_EQ(pids(ProcessTree::descendants({99}, table)), (P{}));
    // Children of a process are listed together when it is reached; the walk
    // then continues below the last one found.
    EXPECT_EQ(pids(ProcessTree::descendants({10}, table)), (P{11, 13, 14, 12}));
    // A root below another root is not listed.
    EXPECT_EQ(pids(ProcessTree::descendants({10, 11}, table)), (P{13, 14, 12}));
    // Separate roots give their subtrees one after another: the subtree of 10 first, then 21 under
    // 20.
    EXPECT_EQ(pids(ProcessTree::descendants({10, 20}, table)), (P{11, 13, 14, 12, 21}));
}

TEST(ProcessTree, CycleOfParentLinksEnds) {
    using P = std::vector<std::int32_t>;
    const std::vector<ProcInfo> table = {{5, 7, "a"}, {6, 5, "b"}, {7, 6, "c"}, {8, 8, "self"}, {9, 8, "d"}};
    // 5, 6 and 7 form a cycle of parent links. The walk ends without listing 5 again, and 8, which
    // is its own parent, is not listed as its own child.
    EXPECT_EQ(pids(ProcessTree::descendants({5}, table)), (P{6, 7}));
    EXPECT_EQ(pids(ProcessTree::descendants({8}, table)), (P{9}));
}

TEST(ProcessTree, ChildrenInSnapshotOrder) {
    using P = std::vector<std::int32_t>;
    const std::vector<ProcInfo> table = {
        {3, 1, "a"}, {1, 0, "init"}, {2, 1, "b"}, {4, 3, "c"}, {5, 5, "self"}};
    // Children keep table order, so 3 comes before 2. A process whose parent is itself has no
    // children.
    EXPECT_EQ(pids(ProcessTree::children(1, table)), (P{3, 2}));
    EXPECT_EQ(pids(ProcessTree::children(5, table)), (P{}));
}
