/*
 * Checks TinyAtom, a table reached only through static calls that gives strings reference-counted
 * codes. lookup returns the code of an equal live string or a new code, target reads the string
 * back, and release drops one reference and frees the code at zero. Code 0 has no target.
 */
#include "Grelmark/Core/Screen/TinyAtom.h"

#include <gtest/gtest.h>

#include <vector>

using namespace grelmark;

TEST(TinyAtom, LookupTargetRelease) {
    auto a = TinyAtom::lookup("id=1;https://example.com/a");
    auto b = TinyAtom::lookup("id=2;https://example.com/b");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, 0);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(TinyAtom::target(*a), "id=1;https://example.com/a");
    EXPECT_EQ(TinyAtom{*b}.target(), "id=2;https://example.com/b");
    EXPECT_FALSE(TinyAtom::target(0));

    // An equal live value shares the number and holds one more reference.
    EXPECT_EQ(TinyAtom::lookup("id=1;https://example.com/a"), a);
    TinyAtom::release(*a);
    EXPECT_EQ(TinyAtom::target(*a), "id=1;https://example.com/a");
    // a was looked up twice, so only this second release frees it.
    TinyAtom::release(*a);
    EXPECT_FALSE(TinyAtom::target(*a));

    // The released number is handed out again.
    auto c = TinyAtom::lookup("https://example.com/c");
    EXPECT_EQ(c, a);
    EXPECT_EQ(TinyAtom::target(*c), "https://example.com/c");
    TinyAtom::release(*c);
    TinyAtom::release(*b);
    TinyAtom::release(0); // harmless
}

TEST(TinyAtom, ExhaustionThenReleaseMakesRoom) {
    std::vector<TinyAtomCode> taken;
    // 70000 exceeds the codes available, so the loop stops when lookup first gives no value.
    for (int i = 0; i < 70000; i++) {
        auto code = TinyAtom::lookup("link " + std::to_string(i));
        if (!code) break;
        taken.push_back(*code);
    }
    // Every number but 0 can be live at once, and no more.
    EXPECT_LE(taken.size(), 65535u);
    EXPECT_GE(taken.size(), 65000u);
    EXPECT_FALSE(TinyAtom::lookup("one too many"));

    TinyAtom::release(taken[100]);
    auto reused = TinyAtom::lookup("after release");
    EXPECT_EQ(reused, taken[100]);
    EXPECT_FALSE(TinyAtom::lookup("still full"));

    // The slot is updated so that the loop below also frees the reused code.
    taken[100] = *reused;
    for (TinyAtomCode code : taken)
        TinyAtom::release(code);
    auto again = TinyAtom::lookup("room again");
    ASSERT_TRUE(again);
    TinyAtom::release(*again);
}
