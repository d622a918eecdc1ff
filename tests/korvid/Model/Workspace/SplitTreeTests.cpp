/*
 * Checks SplitTree, a binary tree of leaves and direction splits where each split holds a shared
 * SplitState. Edits return new trees that reuse untouched nodes, as the isSameNode checks show.
 * Sample builds one fixed five-leaf tree. shape renders a tree as text such as H(a,V(b,c)), and
 * states lists split-state pointers, so tests can see which splits survive an edit. The tests
 * cover leaf order and lookup, removal collapsing a parent, replacement, siblings, and moving a
 * leaf by drop zone.
 */
#include "korvid/Model/Workspace/SplitTree.h"

#include <gtest/gtest.h>

#include <map>

using namespace korvid;

namespace {

// The tree finds leaves by this id. Leaf "x" is built in Sample but never placed, so its id serves
// as one the tree does not contain.
struct Named {
    explicit Named(std::string name) : name(std::move(name)) {}
    const Uuid id = Uuid::random();
    std::string name;
};

using Tree = SplitTree<Named>;

// A leaf prints its name; a split prints H( or V( from its direction, then both sides. For
// example, a horizontal split over leaves b and c gives "H(b,c)".
std::string shape(const Tree& tree) {
    if (tree.isLeaf()) return tree.leafValue()->name;
    return std::string(tree.direction() == SplitDirection::horizontal ? "H(" : "V(") + shape(tree.left()) +
           "," + shape(tree.right()) + ")";
}

std::string shape(const std::optional<Tree>& tree) {
    return tree ? shape(*tree) : "none";
}

// Preorder: a node's state is pushed before its children, so the sample yields H(a,..), V(..),
// H(b,c), V(d,e), which are before[0] to before[3] in the removal test.
void collectStates(const Tree& tree, std::vector<SplitState*>& out) {
    if (tree.isLeaf()) return;
    out.push_back(tree.state().get());
    collectStates(tree.left(), out);
    collectStates(tree.right(), out);
}

std::vector<SplitState*> states(const Tree& tree) {
    std::vector<SplitState*> out;
    collectStates(tree, out);
    return out;
}

// Leaves a..e and the tree H(a, V(H(b, c), V(d, e))) with distinct ratios.
struct Sample {
    std::map<std::string, std::shared_ptr<Named>> leaf;
    std::optional<Tree> tree;

    Sample() {
        for (auto name : {"a", "b", "c", "d", "e", "x"})
            leaf[name] = std::make_shared<Named>(name);
        auto l = [&](const char* n) { return Tree::leaf(leaf[n]); };
        // Each split gets its own SplitState with a distinct ratio, so a test can tell from the
        // ratio which split survived.
        auto s = [](SplitDirection d, double r, Tree a, Tree b) {
            return Tree::split(d, std::make_shared<SplitState>(r), std::move(a), std::move(b));
        };
        using enum SplitDirection;
        tree = s(horizontal, 0.3, l("a"),
                 s(vertical, 0.6, s(horizontal, 0.2, l("b"), l("c")), s(vertical, 0.7, l("d"), l("e"))));
    }
    const Uuid& id(const char* name) { return leaf[name]->id; }
};

} // namespace

TEST(SplitTree, LeavesAndLookup) {
    Sample s;
    std::string order;
    for (const auto& leaf : s.tree->leaves())
        order += leaf->name;
    EXPECT_EQ(order, "abcde");
    EXPECT_TRUE(s.tree->contains(s.id("e")));
    EXPECT_FALSE(s.tree->contains(s.id("x")));
    EXPECT_EQ(s.tree->firstLeaf()->name, "a");
}

TEST(SplitTree, RemovingCollapsesTheParentAndKeepsEveryOtherSplitState) {
    Sample s;
    auto before = states(*s.tree); // H(a,..) V(..) H(b,c) V(d,e)

    // Removing b collapses H(b,c) into c. Only that split's state, before[2], disappears; the
    // other three states stay in the same order.
    auto withoutB = s.tree->removingLeaf(s.id("b"));
    EXPECT_EQ(shape(withoutB), "H(a,V(c,V(d,e)))");
    EXPECT_EQ(states(*withoutB), (std::vector<SplitState*>{before[0], before[1], before[3]}));
    EXPECT_TRUE(withoutB->right().right().isSameNode(s.tree->right().right()))
        << "untouched sub-tree is shared";

    // Removing a child of the root returns the root's other side itself, not a copy.
    auto withoutA = s.tree->removingLeaf(s.id("a"));
    EXPECT_EQ(shape(withoutA), "V(H(b,c),V(d,e))");
    EXPECT_TRUE(withoutA->isSameNode(s.tree->right()));

    auto withoutE = s.tree->removingLeaf(s.id("e"));
    EXPECT_EQ(shape(withoutE), "H(a,V(H(b,c),d))");
    EXPECT_EQ(states(*withoutE), (std::vector<SplitState*>{before[0], before[1], before[2]}));
    // The remaining V is the outer 0.6 split. The collapsed V(d,e) with ratio 0.7 is gone, and the
    // parent keeps its own state.
    EXPECT_DOUBLE_EQ(withoutE->right().state()->ratio, 0.6);

    // An unknown id returns the unchanged tree. Removing the only leaf of a one-leaf tree leaves
    // no tree at all.
    EXPECT_TRUE(s.tree->removingLeaf(s.id("x"))->isSameNode(*s.tree));
    EXPECT_EQ(Tree::leaf(s.leaf["a"]).removingLeaf(s.id("a")), std::nullopt);
}

TEST(SplitTree, ReplacingAndSibling) {
    Sample s;
    // This split is made without a SplitState, and the ratio check below shows it gets 0.5.
    auto replaced = s.tree->replacingLeaf(
        s.id("d"), Tree::split(SplitDirection::horizontal, Tree::leaf(s.leaf["d"]), Tree::leaf(s.leaf["x"])));
    EXPECT_EQ(shape(replaced), "H(a,V(H(b,c),V(H(d,x),e)))");
    EXPECT_TRUE(replaced.right().left().isSameNode(s.tree->right().left()));
    EXPECT_DOUBLE_EQ(replaced.right().right().left().state()->ratio, 0.5);
    // Replacing an id the tree lacks returns the original tree node.
    EXPECT_TRUE(s.tree->replacingLeaf(s.id("x"), Tree::leaf(s.leaf["b"])).isSameNode(*s.tree));

    struct Case {
        const char* leaf;
        const char* expected;
    };
    // The sibling is the whole other side of the leaf's parent: for a it is the root's right
    // subtree, for b it is c, and for an absent x there is none.
    for (auto [leaf, expected] :
         {Case{"a", "V(H(b,c),V(d,e))"}, Case{"b", "c"}, Case{"e", "d"}, Case{"x", "none"}})
        EXPECT_EQ(shape(s.tree->sibling(s.id(leaf))), expected) << leaf;
    EXPECT_EQ(Tree::leaf(s.leaf["a"]).sibling(s.id("a")), std::nullopt);
}

TEST(SplitTree, Moving) {
    struct Case {
        const char* source;
        const char* target;
        PaneDropZone zone;
        const char* expected;
    };
    using enum PaneDropZone;
    // The source is taken out first, then the target is replaced by a new split. Top and bottom
    // make V with the source first or second; left and right make H. Example: a onto d at top
    // leaves V(H(b,c),V(d,e)), then d becomes V(a,d). Moving onto itself or naming an absent leaf
    // gives no tree.
    const Case cases[] = {
        {"a", "d", top, "V(H(b,c),V(V(a,d),e))"},
        {"a", "d", bottom, "V(H(b,c),V(V(d,a),e))"},
        {"e", "a", left, "H(H(e,a),V(H(b,c),d))"},
        {"b", "c", right, "H(a,V(H(c,b),V(d,e)))"},
        {"c", "b", left, "H(a,V(H(c,b),V(d,e)))"},
        {"a", "a", left, "none"},
        {"x", "a", left, "none"},
        {"a", "x", left, "none"},
    };
    for (const auto& c : cases) {
        Sample s;
        EXPECT_EQ(shape(s.tree->moving(s.id(c.source), s.id(c.target), c.zone)), c.expected)
            << c.source << " onto " << c.target;
    }
    Sample s;
    EXPECT_EQ(Tree::leaf(s.leaf["a"]).moving(s.id("a"), s.id("a"), top), std::nullopt);
}
