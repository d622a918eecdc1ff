/*
 * Shows the attention board as a keyboard-driven dialog. refresh rebuilds the tree and the
 * parallel panes_ list from the board's entries, so row i always belongs to panes_[i].
 * activateCurrent relies on that to clear the chosen pane's mark, close the dialog and report the
 * pane. windowTitle only forwards the board's waiting count to AttentionBoard.
 */
#include "korvid/UI/AttentionList.h"

#include "korvid/Model/Agent/AttentionBoard.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvid {
namespace {

// Indices used by setText and the header; columnCount comes last, so it equals the number of
// columns, 4.
enum Column { mark, place, message, age, columnCount };

} // namespace

AttentionList::AttentionList(AttentionBoard& board, Locate locate, QWidget* parent)
    : QDialog(parent), board_(board), locate_(std::move(locate)) {
    setWindowTitle("주의가 필요한 pane");
    resize(720, 320);
    auto* layout = new QVBoxLayout(this);
    rows_ = new QTreeWidget(this);
    rows_->setColumnCount(columnCount);
    // The labels follow the enum order; the mark column has no header text.
    rows_->setHeaderLabels({"", "위치", "마지막 메시지", "언제"});
    rows_->setRootIsDecorated(false);
    rows_->setUniformRowHeights(true);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setAllColumnsShowFocus(true);
    rows_->header()->setStretchLastSection(false);
    rows_->header()->setSectionResizeMode(mark, QHeaderView::ResizeToContents);
    rows_->header()->setSectionResizeMode(place, QHeaderView::ResizeToContents);
    // Only the message column stretches; the others fit their contents.
    rows_->header()->setSectionResizeMode(message, QHeaderView::Stretch);
    rows_->header()->setSectionResizeMode(age, QHeaderView::ResizeToContents);
    layout->addWidget(rows_);
    // Shown in place of the tree when no row is listed.
    empty_ = new QLabel("기다리는 pane이 없습니다", this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty_);
    connect(rows_, &QTreeWidget::itemActivated, this, [this] { activateCurrent(); });
}

AttentionList::~AttentionList() = default;

void AttentionList::refresh() {
    rows_->clear();
    panes_.clear();
    // Taken once, so every row's age is measured from the same instant.
    const auto now = std::chrono::system_clock::now();
    for (const auto& entry : board_.entries()) {
        // Without a locate function every entry is left out and the empty label shows.
        auto where = locate_ ? locate_(entry.leafID) : std::nullopt;
        if (!where) continue;
        // Tree items show plain text: names and messages set by programs
        // are never read as markup.
        auto* item = new QTreeWidgetItem(rows_);
        const bool waiting = entry.kind == AttentionKind::waiting;
        item->setText(mark, waiting ? "●" : "○");
        item->setForeground(mark, waiting ? QColor(255, 149, 0) : QColor(128, 128, 128));
        item->setToolTip(mark, waiting ? "기다리는 중" : "완료");
        item->setText(place, where->project + " · " + where->tab);
        item->setText(message, QString::fromStdString(AttentionBoard::oneLine(entry.message)));
        item->setText(age, QString::fromStdString(AttentionBoard::ago(now - entry.since)));
        // Pushed only for rows actually added, which keeps panes_ aligned with the tree rows.
        panes_.push_back(entry.leafID);
    }
    rows_->setVisible(!panes_.empty());
    empty_->setVisible(panes_.empty());
    // Selecting the first row lets Enter act at once after open.
    if (!panes_.empty()) rows_->setCurrentItem(rows_->topLevelItem(0));
}

void AttentionList::open() {
    refresh();
    show();
    raise();
    activateWindow();
    // Focus goes to the rows so the arrows move through them straight away.
    rows_->setFocus();
}

std::vector<Uuid> AttentionList::shownPanes() const {
    return panes_;
}

void AttentionList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The list activates its current row itself (itemActivated); the
        // key that comes on from it must not act a second time.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Escape closes
}

void AttentionList::activateCurrent() {
    int row = rows_->indexOfTopLevelItem(rows_->currentItem());
    // No current item gives -1, which returns here.
    if (row < 0 || row >= static_cast<int>(panes_.size())) return;
    Uuid pane = panes_[static_cast<std::size_t>(row)];
    // Once per row, whichever of the view and the dialog saw the key.
    panes_.erase(panes_.begin() + row);
    delete rows_->takeTopLevelItem(row);
    // The mark is cleared and the dialog accepted before onActivate runs, so the callback sees the
    // pane unmarked and the dialog closed.
    board_.clear(pane);
    accept();
    if (onActivate) onActivate(pane);
}

QString AttentionList::windowTitle(const QString& base, const AttentionBoard& board) {
    // Only waiting panes are counted, not done ones.
    return QString::fromStdString(AttentionBoard::windowTitle(base.toStdString(), board.waitingCount()));
}

} // namespace korvid
