// The title stacks of CSI 22 t / CSI 23 t.

#include "Grelmark/Core/Terminal/TitleStack.h"

#include <gtest/gtest.h>

namespace grelmark {
namespace {

TEST(TitleStack, PopsNewestFirstAndNothingWhenEmpty) {
    TitleStack stack;
    // Popping an empty stack gives a value that tests false. An empty title that was pushed comes
    // back equal to "", so it is told apart from having nothing.
    EXPECT_FALSE(stack.pop());
    stack.push("one");
    stack.push("");
    stack.push("three");
    EXPECT_EQ(stack.pop(), "three");
    EXPECT_EQ(stack.pop(), "") << "an empty title is a title";
    EXPECT_EQ(stack.pop(), "one");
    EXPECT_FALSE(stack.pop());
    EXPECT_TRUE(stack.empty());
}

TEST(TitleStack, PushingPastTheCapDropsTheOldest) {
    TitleStack stack;
    // Pushes maxDepth + 5 titles, t0 up to t(maxDepth+4). The first five are dropped, so t5 is the
    // oldest left and the newest stays at the back.
    for (size_t i = 0; i < TitleStack::maxDepth + 5; ++i)
        stack.push("t" + std::to_string(i));
    ASSERT_EQ(stack.size(), TitleStack::maxDepth);
    EXPECT_EQ(stack.entries().front(), "t5");
    EXPECT_EQ(stack.entries().back(), "t" + std::to_string(TitleStack::maxDepth + 4));
}

} // namespace
} // namespace grelmark
