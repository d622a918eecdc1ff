#pragma once
// The file sidebar of one project: the search field above the tree of the
// project folder (or, while the field holds text, the tree of the hits),
// driven by mouse and keyboard.

#include "korvid/Model/Files/FileTreeSelection.h"
#include "korvid/Platform/LiveFileTree.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;

namespace korvid {

class TreeRowsModel;

class FileTreeWidget : public QWidget {
    Q_OBJECT
public:
    FileTreeWidget(std::filesystem::path root, FileTreeSelection& selection, QWidget* parent = nullptr);
    ~FileTreeWidget() override;

    LiveFileTree& tree() { return *tree_; }
    QLineEdit* searchField() const { return search_; }
    QListView* view() const { return view_; }
    // Rows on screen now.
    int rowCount() const;

    void focusSearch();

signals:
    void openFile(const QString& path);
    // Escape in the tree: focus goes back to where the user works.
    void leaveTree();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshRows();
    void clickRow(const QModelIndex& index);
    void doubleClickRow(const QModelIndex& index);
    void enter();
    void select(const std::filesystem::path& url);

    FileTreeSelection& selection_;
    std::unique_ptr<LiveFileTree> tree_;
    QLineEdit* search_ = nullptr;
    QLabel* indexing_ = nullptr;
    QListView* view_ = nullptr;
    TreeRowsModel* model_ = nullptr;
    bool doubleClicking_ = false;
};

} // namespace korvid
