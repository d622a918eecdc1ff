/*
 * Tears down a built splitter tree while keeping its leaf widgets, and ties each two-way
 * splitter's divider drags to the split's stored ratio.
 */
#include "korvid/UI/SplitWidgets.h"

#include <vector>

namespace korvid {

void takeLeafWidgets(QWidget* builtTree, const std::function<bool(QWidget*)>& isLeafWidget) {
    if (!builtTree) return;
    if (isLeafWidget(builtTree)) {
        builtTree->hide();
        // Without a parent, the leaf survives the deletion of its splitter, ready for the next
        // buildSplitWidget.
        builtTree->setParent(nullptr);
        return;
    }
    if (auto* splitter = qobject_cast<QSplitter*>(builtTree)) {
        // The children are copied first because reparenting a leaf removes it from the splitter
        // and shifts the indices.
        std::vector<QWidget*> children;
        for (int i = 0; i < splitter->count(); ++i)
            children.push_back(splitter->widget(i));
        for (auto* child : children)
            takeLeafWidgets(child, isLeafWidget);
    }
    builtTree->hide();
    builtTree->deleteLater();
}

void connectRatio(QSplitter* splitter, std::shared_ptr<SplitState> state) {
    // The lambda holds the shared state, keeping it alive as long as the connection. It updates
    // only two-part splitters, and only when ratioAfterDrag gives a value; sizes 300 and 100 pass
    // 300 and 400.
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [splitter, state](int, int) {
        const auto sizes = splitter->sizes();
        if (sizes.size() != 2) return;
        if (auto ratio = SplitLayout::ratioAfterDrag(sizes[0], double(sizes[0] + sizes[1])))
            state->ratio = *ratio;
    });
}

} // namespace korvid
