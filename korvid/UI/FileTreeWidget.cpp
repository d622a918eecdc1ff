/*
 * Shows a LiveFileTree as a flat, indented list with a search field above it. The tree's store
 * owns the rows; each change of the tree copies them into TreeRowsModel. TreeRowDelegate paints
 * each row from that copy and from the shared FileTreeSelection, which decides the highlight
 * instead of the view's own selection. Clicks, double clicks and keys caught by the event filter
 * change the selection, expand or collapse folders through the store, or emit openFile and
 * leaveTree. The widget chains onto the selection's change callback and unhooks both callbacks
 * when destroyed.
 */
#include "korvid/UI/FileTreeWidget.h"

#include "korvid/Model/Files/TreeKeyNav.h"
#include "korvid/Platform/QtFileTasks.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace korvid {

namespace {

// Pixels per tree depth, added to the 6-pixel left margin of each row.
constexpr int indentPerLevel = 14;
// Fixed row height, returned for every row by the delegate's sizeHint.
constexpr int rowHeight = 22;

} // namespace

// The rows as the list view sees them: one entry per row, each row's text
// made only when the view asks for it (a few dozen rows on screen).
class TreeRowsModel : public QAbstractListModel {
public:
    explicit TreeRowsModel(QObject* parent) : QAbstractListModel(parent) {}

    // A full reset: the view drops its indexes and asks for the rows again.
    void setRows(TreeRows rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const TreeRows& rows() const { return rows_; }
    bool has(int index) const { return index >= 0 && std::size_t(index) < rows_.size(); }
    // Returns a copy, so the row stays usable after the store replaces the rows.
    std::optional<TreeRow> row(int index) const {
        if (!has(index)) return std::nullopt;
        return rows_[std::size_t(index)];
    }
    // -1 when the path is not among the shown rows, for example when a search filters it out.
    int indexOf(const std::filesystem::path& url) const {
        auto at = rows_.indexOf(url);
        return at ? int(*at) : -1;
    }

    // A flat list: only the invisible root has children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!has(index.row())) return {};
        auto i = std::size_t(index.row());
        if (role == Qt::DisplayRole) return text(rows_.name(i));
        // The tooltip carries the full path, the display text only the name.
        if (role == Qt::ToolTipRole) return text(rows_.path(i));
        return {};
    }

    // The length is passed explicitly, so the view need not be null-terminated.
    static QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

private:
    TreeRows rows_;
};

class TreeRowDelegate : public QStyledItemDelegate {
public:
    TreeRowDelegate(TreeRowsModel* model, FileTreeSelection& selection, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), selection_(selection) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!model_->has(index.row())) return;
        const auto& rows = model_->rows();
        const auto i = std::size_t(index.row());
        const bool isDirectory = rows.isDirectory(i);
        painter->save();
        // The style comes from the shared selection, not from the view, whose own selection is
        // off.
        auto style = selection_.style(rows.path(i));
        if (style != FileTreeRowStyle::normal) {
            // Any non-normal style other than selectedActive gets a faint white wash instead of
            // the palette highlight.
            QColor fill = style == FileTreeRowStyle::selectedActive
                              ? option.palette.color(QPalette::Highlight)
                              : QColor(255, 255, 255, 40);
            painter->fillRect(option.rect, fill);
        }
        // At depth 2 the arrow starts at left + 6 + 28 = left + 34.
        int x = option.rect.left() + 6 + rows.depth(i) * indentPerLevel;
        QRect rect = option.rect;
        painter->setPen(option.palette.color(
            style == FileTreeRowStyle::selectedActive ? QPalette::HighlightedText : QPalette::Text));
        if (isDirectory)
            painter->drawText(QRect(x, rect.top(), 14, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              rows.isExpanded(i) ? QStringLiteral("▾") : QStringLiteral("▸"));
        // Advanced for files too, so names at one depth line up with or without an arrow; at depth
        // 2 the name starts at left + 50.
        x += 16;
        QString name = TreeRowsModel::text(rows.name(i));
        if (isDirectory) {
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
        }
        // Long names are shortened in the middle to fit the width that is left.
        painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(name, Qt::ElideMiddle, rect.right() - x));
        // Undoes the pen and bold font before the next row is painted.
        painter->restore();
    }

private:
    TreeRowsModel* model_;
    FileTreeSelection& selection_;
};

FileTreeWidget::FileTreeWidget(std::filesystem::path root, FileTreeSelection& selection, QWidget* parent)
    : QWidget(parent), selection_(selection),
      tree_(std::make_unique<LiveFileTree>(std::move(root), QtFileTasks::shared())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("파일 검색 (Ctrl+Shift+P)"));
    search_->setClearButtonEnabled(true);
    // Lets Escape and Down in the field be handled by eventFilter.
    search_->installEventFilter(this);
    layout->addWidget(search_);

    indexing_ = new QLabel(QStringLiteral("인덱싱 중…"), this);
    indexing_->setVisible(false);
    layout->addWidget(indexing_);

    model_ = new TreeRowsModel(this);
    view_ = new QListView(this);
    view_->setModel(model_);
    view_->setUniformItemSizes(true);
    view_->setItemDelegate(new TreeRowDelegate(model_, selection_, view_));
    // Selection is drawn by the delegate from FileTreeSelection, so the view keeps none of its
    // own.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->installEventFilter(this);
    layout->addWidget(view_, 1);

    // Each edit of the field starts a search in the store; its result arrives through the tree's
    // onChange.
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { tree_->store().search(text.toStdString()); });
    connect(view_, &QListView::clicked, this, &FileTreeWidget::clickRow);
    connect(view_, &QListView::doubleClicked, this, &FileTreeWidget::doubleClickRow);
    tree_->onChange = [this] { refreshRows(); };
    auto previous = selection_.onChange;
    // Keeps any handler set earlier and repaints the rows, since the highlight is painted from the
    // selection.
    selection_.onChange = [this, previous] {
        if (previous) previous();
        view_->viewport()->update();
    };
    // Shows the rows the tree has at construction.
    refreshRows();
}

// Unhooked so the tree and the selection do not call into a destroyed widget.
FileTreeWidget::~FileTreeWidget() {
    tree_->onChange = nullptr;
    selection_.onChange = nullptr;
}

int FileTreeWidget::rowCount() const {
    return model_->rowCount();
}

void FileTreeWidget::focusSearch() {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

void FileTreeWidget::refreshRows() {
    model_->setRows(tree_->store().rows());
    // The indexing note shows only while a search runs and the store is still indexing.
    indexing_->setVisible(tree_->store().indexing() && tree_->store().searchMode());
    // Keeps the selected row in view after the rows change, if it is still shown.
    if (selection_.path()) {
        int at = model_->indexOf(*selection_.path());
        if (at >= 0) view_->scrollTo(model_->index(at));
    }
}

void FileTreeWidget::select(const std::filesystem::path& url) {
    selection_.setPath(url);
    int at = model_->indexOf(url);
    if (at >= 0) view_->scrollTo(model_->index(at));
}

void FileTreeWidget::clickRow(const QModelIndex& index) {
    const auto row = model_->row(index.row());
    if (!row) return;
    auto url = row->url;
    bool isDirectory = row->isDirectory;
    bool expanded = row->isExpanded;
    selection_.setPath(url);
    selection_.setActive(true);
    view_->setFocus(Qt::MouseFocusReason);
    // The second click of a double click does not flip the folder back.
    if (isDirectory && !doubleClicking_) tree_->store().setExpanded(url, !expanded);
    doubleClicking_ = false;
}

void FileTreeWidget::doubleClickRow(const QModelIndex& index) {
    const auto row = model_->row(index.row());
    // Folders are left alone, since the clicks before already toggled them.
    if (!row || row->isDirectory) return;
    selection_.setPath(row->url);
    selection_.setActive(false);
    emit openFile(QString::fromStdString(row->url.string()));
}

void FileTreeWidget::enter() {
    // With nothing selected, or with the selected path not shown, Enter does nothing.
    if (!selection_.path()) return;
    int at = model_->indexOf(*selection_.path());
    const auto row = model_->row(at);
    if (!row) return;
    if (row->isDirectory) {
        // Enter toggles a folder and opens a file.
        tree_->store().setExpanded(row->url, !row->isExpanded);
        return;
    }
    selection_.setActive(false);
    emit openFile(QString::fromStdString(row->url.string()));
}

bool FileTreeWidget::eventFilter(QObject* watched, QEvent* event) {
    // Focus on the list decides whether the selection paints as active or not.
    if (watched == view_ && event->type() == QEvent::FocusIn) selection_.setActive(true);
    if (watched == view_ && event->type() == QEvent::FocusOut) selection_.setActive(false);
    // Tells the clickRow that follows not to toggle the folder back.
    if (watched == view_ && event->type() == QEvent::MouseButtonDblClick) doubleClicking_ = true;
    // Non-key events, including the focus changes above, go on to the base filter and are not
    // consumed.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // In the field, Escape clears it and Down moves into the list; other keys return false so the
    // field edits as usual.
    if (watched == search_) {
        if (key->key() == Qt::Key_Escape) {
            search_->clear();
            view_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            view_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    }
    if (watched != view_) return false;
    std::optional<TreeKeyNav::Move> move;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: enter(); return true;
    case Qt::Key_Escape: emit leaveTree(); return true;
    case Qt::Key_Up: move = TreeKeyNav::Move::up; break;
    case Qt::Key_Down: move = TreeKeyNav::Move::down; break;
    case Qt::Key_Left: move = TreeKeyNav::Move::left; break;
    case Qt::Key_Right: move = TreeKeyNav::Move::right; break;
    // Other keys go on to the list view.
    default: return false;
    }
    // TreeKeyNav decides from the move, the selected path and the shown rows; the widget then
    // applies the kind it returns.
    auto action = TreeKeyNav::action(*move, selection_.path(), model_->rows());
    using Kind = TreeKeyNav::Action::Kind;
    switch (action.kind) {
    case Kind::select: select(action.url); break;
    case Kind::expand: tree_->store().setExpanded(action.url, true); break;
    case Kind::collapse: tree_->store().setExpanded(action.url, false); break;
    case Kind::none: break;
    }
    // Arrow keys are consumed even when the action is none, so the list view's own cursor never
    // moves.
    return true;
}

} // namespace korvid
