#pragma once
// Splitter trees built from a split model: one splitter per split, sized
// from its stored ratio, writing the ratio back when the user drags the
// divider.  Used for the tab groups of a project and the panes of a tab.

#include "korvid/Model/Workspace/SplitLayout.h"
#include "korvid/Model/Workspace/SplitTree.h"

#include <QSplitter>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvid {

// Removes the leaf widgets from a tree built earlier (they live on, without a
// parent) and deletes the splitters.
void takeLeafWidgets(QWidget* builtTree, const std::function<bool(QWidget*)>& isLeafWidget);

void connectRatio(QSplitter* splitter, std::shared_ptr<SplitState> state);

template <typename Leaf>
QWidget* buildSplitWidget(const SplitTree<Leaf>& tree,
                          const std::function<QWidget*(const std::shared_ptr<Leaf>&)>& leafWidget) {
    if (tree.isLeaf()) return leafWidget(tree.leafValue());
    auto* splitter =
        new QSplitter(tree.direction() == SplitDirection::horizontal ? Qt::Horizontal : Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(int(SplitLayout::dividerThickness) + 2);
    for (const auto* child : {&tree.left(), &tree.right()}) {
        QWidget* widget = buildSplitWidget(*child, leafWidget);
        splitter->addWidget(widget);
        // Leaves taken out of an earlier tree were hidden on the way.
        widget->show();
    }
    const double ratio = tree.state()->ratio;
    splitter->setSizes({int(ratio * 10000), int((1 - ratio) * 10000)});
    connectRatio(splitter, tree.state());
    return splitter;
}

} // namespace korvid
