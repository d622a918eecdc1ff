#pragma once
// An immutable binary tree of leaves and splits, used for the tab groups of a
// project and for the panes of a tab.  Every operation returns a new tree
// that shares the untouched sub-trees, and every surviving split keeps its
// SplitState object, so a divider the user moved keeps its position across
// removals and moves elsewhere in the tree.
//
// `Leaf` is a class with a public `const Uuid id`.

#include "korvid/Model/Support/Uuid.h"
#include "korvid/Model/Workspace/WorkspaceTypes.h"

#include <memory>
#include <optional>
#include <vector>

namespace korvid {

// The share of a split's extent given to its first child.  Shared between
// the trees that contain the split and the view that shows it.
class SplitState {
public:
    explicit SplitState(double ratio = 0.5) : ratio(ratio) {}
    double ratio;
};

template <typename Leaf>
class SplitTree {
public:
    using LeafPtr = std::shared_ptr<Leaf>;

    static SplitTree leaf(LeafPtr value) {
        auto node = std::make_shared<Node>();
        node->leaf = std::move(value);
        return SplitTree(std::move(node));
    }

    static SplitTree split(SplitDirection direction, std::shared_ptr<SplitState> state, SplitTree left,
                           SplitTree right) {
        auto node = std::make_shared<Node>();
        node->split.emplace(Split{direction, std::move(state), std::move(left), std::move(right)});
        return SplitTree(std::move(node));
    }

    // A new split with a fresh state at ratio 0.5.
    static SplitTree split(SplitDirection direction, SplitTree left, SplitTree right) {
        return split(direction, std::make_shared<SplitState>(0.5), std::move(left), std::move(right));
    }

    bool isLeaf() const { return !node_->split; }
    // The leaf of a leaf node; null for a split.
    const LeafPtr& leafValue() const { return node_->leaf; }
    // The parts of a split node; only valid when !isLeaf().
    SplitDirection direction() const { return node_->split->direction; }
    const std::shared_ptr<SplitState>& state() const { return node_->split->state; }
    const SplitTree& left() const { return node_->split->left; }
    const SplitTree& right() const { return node_->split->right; }

    // Whether both trees are the very same node (not just equal in shape).
    bool isSameNode(const SplitTree& other) const { return node_ == other.node_; }

    // Leaves in order: left to right, top to bottom.
    std::vector<LeafPtr> leaves() const {
        std::vector<LeafPtr> out;
        collect(out);
        return out;
    }

    LeafPtr firstLeaf() const { return isLeaf() ? leafValue() : left().firstLeaf(); }

    LeafPtr findLeaf(const Uuid& id) const {
        if (isLeaf()) return leafValue()->id == id ? leafValue() : nullptr;
        if (auto found = left().findLeaf(id)) return found;
        return right().findLeaf(id);
    }

    bool contains(const Uuid& id) const { return findLeaf(id) != nullptr; }

    // The tree with that leaf replaced by `replacement`; unchanged (the same
    // node) when the id is absent.
    SplitTree replacingLeaf(const Uuid& id, const SplitTree& replacement) const {
        if (isLeaf()) return leafValue()->id == id ? replacement : *this;
        if (left().contains(id)) return withChildren(left().replacingLeaf(id, replacement), right());
        if (right().contains(id)) return withChildren(left(), right().replacingLeaf(id, replacement));
        return *this;
    }

    // The tree without that leaf; nothing when the tree was that single
    // leaf.  A split that loses a child collapses into the other one.  A tree
    // without the id comes back unchanged.
    std::optional<SplitTree> removingLeaf(const Uuid& id) const {
        if (isLeaf()) return leafValue()->id == id ? std::nullopt : std::optional<SplitTree>(*this);
        if (left().contains(id)) {
            auto rest = left().removingLeaf(id);
            return rest ? withChildren(*rest, right()) : right();
        }
        if (right().contains(id)) {
            auto rest = right().removingLeaf(id);
            return rest ? withChildren(left(), *rest) : left();
        }
        return *this;
    }

    // The other child of the split whose direct child is that leaf (a whole
    // sub-tree); nothing for a bare leaf or an absent id.
    std::optional<SplitTree> sibling(const Uuid& id) const {
        if (isLeaf()) return std::nullopt;
        if (left().isLeaf() && left().leafValue()->id == id) return right();
        if (right().isLeaf() && right().leafValue()->id == id) return left();
        if (left().contains(id)) return left().sibling(id);
        if (right().contains(id)) return right().sibling(id);
        return std::nullopt;
    }

    // Moves the source leaf beside the target: the source's parent collapses
    // and the target becomes a new split holding both.  Nothing when the
    // move is impossible (same leaf, either one absent).
    std::optional<SplitTree> moving(const Uuid& source, const Uuid& target, PaneDropZone zone) const {
        if (source == target) return std::nullopt;
        auto moved = findLeaf(source);
        if (!moved || !contains(target)) return std::nullopt;
        auto without = removingLeaf(source);
        if (!without || !without->contains(target)) return std::nullopt;
        auto targetLeaf = without->findLeaf(target);
        SplitTree payload = leaf(moved);
        SplitTree stay = leaf(targetLeaf);
        SplitTree replacement = payloadFirst(zone) ? split(splitDirection(zone), payload, stay)
                                                   : split(splitDirection(zone), stay, payload);
        return without->replacingLeaf(target, replacement);
    }

private:
    struct Split;
    struct Node;

    explicit SplitTree(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    SplitTree withChildren(SplitTree newLeft, SplitTree newRight) const {
        return split(direction(), state(), std::move(newLeft), std::move(newRight));
    }

    void collect(std::vector<LeafPtr>& out) const {
        if (isLeaf()) {
            out.push_back(leafValue());
            return;
        }
        left().collect(out);
        right().collect(out);
    }

    std::shared_ptr<const Node> node_;
};

template <typename Leaf>
struct SplitTree<Leaf>::Split {
    SplitDirection direction;
    std::shared_ptr<SplitState> state;
    SplitTree left;
    SplitTree right;
};

template <typename Leaf>
struct SplitTree<Leaf>::Node {
    LeafPtr leaf;
    std::optional<Split> split;
};

} // namespace korvid
