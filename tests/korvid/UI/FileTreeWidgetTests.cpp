/*
 * Drives FileTreeWidget by keyboard over a small folder built in a TempDir. FileTreeSelection
 * records the selected path and whether the tree is active. The openFile and leaveTree signals are
 * counted by the test. The search test types into the search field and waits with spinUntil until
 * the filtered rows appear, because that result does not come at once.
 */
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"
#include "korvid/UI/FileTreeWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <gtest/gtest.h>

namespace korvid {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;
using test::TempDir;
using test::writeFile;

// Only a KeyPress is sent, with no release, which is enough for these key handlers.
void press(QWidget* widget, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(FileTreeWidget, KeyboardWalksExpandsAndOpens) {
    TempDir dir;
    writeFile(dir / "src/main.cpp", "");
    writeFile(dir / "README.md", "");
    FileTreeSelection selection;
    FileTreeWidget tree(dir.path(), selection);
    tree.show();
    QStringList opened;
    int left = 0;
    QObject::connect(&tree, &FileTreeWidget::openFile, [&](const QString& path) { opened << path; });
    QObject::connect(&tree, &FileTreeWidget::leaveTree, [&] { ++left; });
    auto* view = tree.view();
    // Before expansion, only the top level is shown: src and README.md.
    EXPECT_EQ(tree.rowCount(), 2);

    press(view, Qt::Key_Down); // nothing selected: the first row
    EXPECT_EQ(selection.path(), dir / "src");
    press(view, Qt::Key_Right); // expand
    EXPECT_EQ(tree.rowCount(), 3);
    press(view, Qt::Key_Right); // into the first child
    EXPECT_EQ(selection.path(), dir / "src/main.cpp");
    press(view, Qt::Key_Left); // back to the parent
    EXPECT_EQ(selection.path(), dir / "src");
    press(view, Qt::Key_Return); // Enter on a folder flips it
    EXPECT_EQ(tree.rowCount(), 2);
    press(view, Qt::Key_Down);
    press(view, Qt::Key_Enter);
    // The keypad Enter key opens a file just as Return does. The path is absolute, under the
    // tree's root.
    EXPECT_EQ(opened, QStringList{QString::fromStdString((dir / "README.md").string())});
    // Opening a file makes the selection inactive.
    EXPECT_FALSE(selection.isActive());
    press(view, Qt::Key_Escape);
    // Escape in the view emits leaveTree exactly once.
    EXPECT_EQ(left, 1);
}

TEST(FileTreeWidget, SearchShowsTheHitsAsATreeAndEscapeClears) {
    TempDir dir;
    writeFile(dir / "docs/thread.md", "");
    writeFile(dir / "README.md", "");
    writeFile(dir / "other.txt", "");
    FileTreeSelection selection;
    FileTreeWidget tree(dir.path(), selection);
    tree.show();
    tree.searchField()->setText("read");
    // "read" matches both thread.md and README.md. A hit inside a folder is shown under that
    // folder, so three rows appear and other.txt is hidden.
    ASSERT_TRUE(spinUntil([&] { return tree.rowCount() == 3; }, 5s)); // docs/, docs/thread.md, README.md
    press(tree.searchField(), Qt::Key_Escape);
    EXPECT_TRUE(tree.searchField()->text().isEmpty());
    // The count equals the one during search only by chance. These three rows are the unexpanded
    // top level.
    EXPECT_EQ(tree.rowCount(), 3); // docs/, other.txt, README.md
}

} // namespace
} // namespace korvid
