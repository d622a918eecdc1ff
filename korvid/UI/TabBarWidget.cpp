/*
 * Draws one tab group's bar and turns pointer input into calls on its TabsController. refresh()
 * rebuilds the row of TabButtons from the controller's tabs, reusing buttons by TabItem identity,
 * and gives each button its selection, attention dot and agent state from AttentionCenter and
 * ClaudePresence. Buttons send selection, closing, drags, context menus and renames back through
 * their bar, which calls the controller's callbacks only when they are set. Tab and pane drops
 * become an insertion index, and the resulting callbacks run on a later turn of the event loop.
 */
#include "korvid/UI/TabBarWidget.h"

#include "korvid/Model/Workspace/RenameRules.h"
#include "korvid/UI/PaneGrabHandle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace korvid {

namespace {

// Attention dot colours: opaque orange for AttentionKind::waiting, and white at 217 of 255 opacity
// for any other kind.
const QColor waitingColor(255, 149, 0);
const QColor doneColor(255, 255, 255, 217);

std::vector<Uuid> paneIDs(const TabItem& tab) {
    std::vector<Uuid> ids;
    for (const auto& pane : tab.panes())
        ids.push_back(pane->id);
    return ids;
}

} // namespace

// The pre white-space rule keeps line breaks and repeated spaces, so multi-line text such as the
// usage tooltip stays on separate lines.
QString plainToolTip(const QString& text) {
    // Qt guesses rich text from the content; escaped text in a paragraph is
    // always shown literally.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

TabBarWidget::TabBarWidget(TabsController& tabs, const AttentionCenter& attention,
                           const ClaudePresence& presence, QWidget* parent)
    : QWidget(parent), tabs_(tabs), attention_(attention), presence_(presence) {
    setFixedHeight(height);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(33, 37, 43));
    setPalette(pal);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(4, 2, 4, 2);
    row_->setSpacing(2);
    plus_ = new QToolButton(this);
    plus_->setText(QStringLiteral("+"));
    plus_->setAutoRaise(true);
    plus_->setToolTip(QStringLiteral("새 탭"));
    plus_->setFocusPolicy(Qt::NoFocus);
    connect(plus_, &QToolButton::clicked, this, [this] {
        if (tabs_.onNewTabRequested) tabs_.onNewTabRequested();
    });
    row_->addWidget(plus_);
    // The plus button and the stretch are added first, and refresh() inserts tab buttons ahead of
    // them, so the plus button follows the last tab.
    row_->addStretch(1);
    refresh();
}

// Buttons are matched to tabs by TabItem pointer. A matched button is swapped out of buttons_,
// leaving a null in its place, so it is neither matched twice nor deleted below; whatever is left
// belongs to tabs that are gone. Example: tabs A, B, C becoming A, C keeps A's and C's buttons,
// deletes B's and moves C's button to index 1.
void TabBarWidget::refresh() {
    // Reuse the buttons of tabs still present, in the new order.
    std::vector<TabButton*> kept;
    for (const auto& tab : tabs_.tabs()) {
        TabButton* button = nullptr;
        for (auto*& old : buttons_)
            if (old && old->tab() == tab) std::swap(button, old);
        if (!button) button = new TabButton(*this, tab);
        kept.push_back(button);
    }
    for (auto* old : buttons_)
        if (old) {
            old->hide();
            // Hidden now so the button vanishes at once; the deletion itself waits for the event
            // loop.
            old->deleteLater();
        }
    buttons_ = kept;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = buttons_[i];
        // Removing and reinserting at index i moves a reused button to its new place; a new button
        // is simply inserted there.
        row_->removeWidget(button);
        row_->insertWidget(int(i), button);
        const auto& tab = button->tab();
        std::optional<AttentionKind> mark;
        bool agent = false;
        if (!tab->isViewer()) {
            auto ids = paneIDs(*tab);
            mark = attention_.kind(ids);
            agent = presence_.contains(ids);
        }
        button->setState(tabs_.selectedID() == tab->id, mark, agent);
        button->show();
    }
}

void TabBarWidget::setActive(bool active) {
    setWindowOpacity(1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, active ? QColor(33, 37, 43) : QColor(28, 31, 36));
    setPalette(pal);
}

TabButton* TabBarWidget::buttonFor(const Uuid& tabID) const {
    for (auto* button : buttons_)
        if (button->tab()->id == tabID) return button;
    return nullptr;
}

void TabBarWidget::beginRename(const Uuid& tabID) {
    if (auto* button = buttonFor(tabID)) button->beginRename();
}

// Returns the index of the first button whose centre lies right of x, or the button count if there
// is none. With buttons centred at x=87 and x=257, x=100 gives 1 and x=300 gives 2, so a drop on a
// button's right half lands after that button.
std::size_t TabBarWidget::insertionIndex(int x) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const QRect r = buttons_[i]->geometry();
        if (x < r.center().x()) return i;
    }
    return buttons_.size();
}

void TabBarWidget::commitRename(const Uuid& tabID, const QString& text) {
    auto tab = tabs_.find(tabID);
    if (!tab) return;
    // A blank name is refused: the title stays as it was.
    if (auto name = RenameRules::normalize(text.toStdString())) tab->setCustomTitle(*name);
    // The end-of-editing callback runs whether or not the name was accepted.
    if (tabs_.onEditingEnded) tabs_.onEditingEnded();
}

void TabBarWidget::showMenu(const std::shared_ptr<TabItem>& tab, QPoint globalPos) {
    // An id that is not found falls back to index 0. Close others needs at least two tabs, close
    // right needs a tab after this one, and close left needs one before it. For the last of three
    // tabs (index 2, n 3), right is disabled and left is enabled.
    const auto index = tabs_.indexOf(tab->id).value_or(0);
    const auto n = tabs_.count();
    QMenu menu(this);
    auto request = [this, id = tab->id](TabCloseScope scope) {
        if (tabs_.onCloseRequested) tabs_.onCloseRequested(scope, id);
    };
    menu.addAction(QStringLiteral("닫기"), this, [=] { request(TabCloseScope::this_); });
    menu.addAction(QStringLiteral("다른 탭 닫기"), this, [=] { request(TabCloseScope::others); })
        ->setEnabled(n > 1);
    menu.addAction(QStringLiteral("오른쪽 탭 닫기"), this, [=] { request(TabCloseScope::right); })
        ->setEnabled(index + 1 < n);
    menu.addAction(QStringLiteral("왼쪽 탭 닫기"), this, [=] { request(TabCloseScope::left); })
        ->setEnabled(index > 0);
    menu.addSeparator();
    if (tabs_.otherGroups) {
        auto targets = tabs_.otherGroups();
        if (!targets.empty()) {
            auto* move = menu.addMenu(QStringLiteral("다른 창으로 이동"));
            for (const auto& target : targets) {
                // Each ampersand is doubled so QMenu shows it literally instead of treating it as
                // a shortcut marker.
                auto* action = move->addAction(QString::fromStdString(target.title).replace('&', "&&"));
                connect(action, &QAction::triggered, this, [this, tabID = tab->id, group = target.id] {
                    if (tabs_.onMoveToGroupRequested) tabs_.onMoveToGroupRequested(tabID, group);
                });
            }
        }
    }
    menu.addAction(QStringLiteral("제목 변경"), this, [this, id = tab->id] { beginRename(id); });
    // Reverting is offered only while a custom title is set; the lambda keeps the TabItem alive
    // through its shared_ptr.
    if (tab->customTitle())
        menu.addAction(QStringLiteral("자동 제목으로 되돌리기"), this,
                       [tab] { tab->setCustomTitle(std::nullopt); });
    menu.exec(globalPos);
}

namespace {

// A tab or a pane: what the bar takes.
bool carriesTabOrPane(const QMimeData* data) {
    return data &&
           (data->hasFormat(QLatin1String(TabBarWidget::mimeType)) || PaneGrabHandle::draggedPane(*data));
}

} // namespace

void TabBarWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesTabOrPane(event->mimeData())) return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TabBarWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (!carriesTabOrPane(event->mimeData())) return;
    // The index is stored for paintEvent, which draws the marker at that spot; update() repaints
    // as the pointer moves.
    dropIndex_ = insertionIndex(event->position().toPoint().x());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    update();
}

void TabBarWidget::dragLeaveEvent(QDragLeaveEvent*) {
    dropIndex_.reset();
    update();
}

void TabBarWidget::dropEvent(QDropEvent* event) {
    dropIndex_.reset();
    update();
    const auto index = insertionIndex(event->position().toPoint().x());
    // A pane payload takes precedence. The tab MIME data is parsed only when no pane is carried,
    // and an id that fails to parse leaves the drop unaccepted.
    const auto pane = PaneGrabHandle::draggedPane(*event->mimeData());
    const auto tab =
        pane ? std::nullopt : Uuid::parse(event->mimeData()->data(QLatin1String(mimeType)).toStdString());
    if (!pane && !tab) return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // A move rebuilds this bar's group: it waits until the drag has returned.
    QTimer::singleShot(0, this, [this, pane, tab, index] {
        // The bar is the timer's context, so the callbacks are skipped if the bar is destroyed
        // first; index is the value computed at drop time.
        if (pane && tabs_.onPaneDropped) tabs_.onPaneDropped(*pane, index);
        if (tab && tabs_.onTabDropped) tabs_.onTabDropped(*tab, index);
    });
}

void TabBarWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!dropIndex_) return;
    // The marker sits just left of the button at the index, just right of the last button when the
    // index is past the end, or at x=2 on an empty bar.
    int x = 2;
    if (*dropIndex_ < buttons_.size())
        x = buttons_[*dropIndex_]->geometry().left() - 2;
    else if (!buttons_.empty())
        x = buttons_.back()->geometry().right() + 1;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(x, 3, 2, height - 6), 1, 1);
}

// ---- TabButton ----

TabButton::TabButton(TabBarWidget& bar, std::shared_ptr<TabItem> tab)
    : QWidget(&bar), bar_(bar), tab_(std::move(tab)) {
    // The size is buttonWidth by height-4, which is 168 by 24 and fits inside the bar's 2-pixel
    // top and bottom margins.
    setFixedSize(TabBarWidget::buttonWidth, TabBarWidget::height - 4);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

// Stores the state that paintEvent draws from and rebuilds the tooltip. A tab with a custom title
// shows its automatic title in the tooltip, with a fixed fallback when that title is empty; any
// other tab shows a rename hint.
void TabButton::setState(bool selected, std::optional<AttentionKind> attention, bool hasAgent) {
    selected_ = selected;
    attention_ = attention;
    hasAgent_ = hasAgent;
    if (tab_->customTitle()) {
        const auto automatic = tab_->title().empty() ? std::string("터미널") : tab_->title();
        setToolTip(
            plainToolTip(QStringLiteral("수동 제목 (자동: %1)").arg(QString::fromStdString(automatic))));
    } else {
        setToolTip(plainToolTip(QStringLiteral("더블클릭: 제목 변경")));
    }
    QWidget::update();
}

QString TabButton::shownTitle() const {
    return QString::fromStdString(tab_->displayTitle());
}

// A 16-pixel square, 6 pixels from the right edge and vertically centred; on a 168 by 24 button it
// is QRect(146, 4, 16, 16).
QRect TabButton::closeRect() const {
    return QRect(width() - 6 - 16, (height() - 16) / 2, 16, 16);
}

void TabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    if (selected_)
        painter.fillPath(shape, QColor(61, 110, 170, 128));
    else if (hovering_)
        painter.fillPath(shape, QColor(255, 255, 255, 18));
    // x moves left to right: a 10-pixel inset, then 10 more pixels after an attention dot and 16
    // more after the glyph.
    int x = 10;
    const int mid = height() / 2;
    if (attention_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*attention_ == AttentionKind::waiting ? waitingColor : doneColor);
        painter.drawEllipse(QRectF(x, mid - 3, 6, 6));
        x += 10;
    }
    // The glyph marks viewer tabs and terminal tabs without an agent; a tab with an agent shows no
    // glyph.
    if (tab_->isViewer() || !hasAgent_) {
        QFont small = font();
        small.setPointSizeF(8);
        painter.setFont(small);
        painter.setPen(QColor(255, 255, 255, 140));
        painter.drawText(QRect(x, 0, 12, height()), Qt::AlignCenter,
                         tab_->isViewer() ? QStringLiteral("≡") : QStringLiteral("›"));
        x += 16;
    }
    if (!editor_) {
        QFont title = font();
        title.setPointSizeF(9);
        painter.setFont(title);
        painter.setPen(QColor(230, 230, 230));
        // The title ends 4 pixels before the close square and is elided to fit. With both a dot
        // and a glyph it starts at x=36 and gets 142-36=106 pixels.
        const int right = closeRect().left() - 4;
        const QString text = painter.fontMetrics().elidedText(shownTitle(), Qt::ElideRight, right - x);
        painter.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    if (selected_ || hovering_) {
        const QRect close = closeRect();
        if (close.contains(mapFromGlobal(QCursor::pos()))) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 46));
            painter.drawRoundedRect(close, 3, 3);
        }
        painter.setPen(QPen(QColor(255, 255, 255, 204), 1.5));
        painter.drawLine(close.center() + QPoint(-3, -3), close.center() + QPoint(3, 3));
        painter.drawLine(close.center() + QPoint(-3, 3), close.center() + QPoint(3, -3));
    }
}

void TabButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressPos_ = event->position().toPoint();
    pressed_ = true;
    // A press on the visible close square does not select the tab; whether to close is decided on
    // release.
    if ((selected_ || hovering_) && closeRect().contains(pressPos_)) return;
    bar_.tabs_.setSelectedID(tab_->id);
}

void TabButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton;
    pressed_ = false;
    // The tab closes only when both the press and the release fall inside the close square, so
    // sliding off before letting go cancels.
    if (click && closeRect().contains(event->position().toPoint()) && closeRect().contains(pressPos_) &&
        bar_.tabs_.onCloseRequested)
        bar_.tabs_.onCloseRequested(TabCloseScope::this_, tab_->id);
}

void TabButton::mouseMoveEvent(QMouseEvent* event) {
    QWidget::update();
    if (!pressed_ || !(event->buttons() & Qt::LeftButton) || editor_) return;
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared so that one press starts at most one drag.
    pressed_ = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(TabBarWidget::mimeType), QByteArray::fromStdString(tab_->id.toString()));
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    // exec runs a nested loop until the drag ends; TabDragState marks the dragged tab only for
    // that span.
    TabDragState::begin(tab_->id);
    drag->exec(Qt::MoveAction);
    TabDragState::clear();
}

void TabButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !closeRect().contains(event->position().toPoint()))
        beginRename();
}

void TabButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    QWidget::update();
}

void TabButton::leaveEvent(QEvent*) {
    hovering_ = false;
    QWidget::update();
}

void TabButton::contextMenuEvent(QContextMenuEvent* event) {
    bar_.showMenu(tab_, event->globalPos());
}

void TabButton::beginRename() {
    if (editor_) return;
    finished_ = false;
    editor_ = new QLineEdit(this);
    editor_->setText(QString::fromStdString(tab_->customTitle().value_or(tab_->displayTitle())));
    editor_->selectAll();
    // The field runs from x=8 to 2 pixels before the close square, which is 136 pixels wide on a
    // 168-pixel button.
    editor_->setGeometry(8, 2, closeRect().left() - 10, height() - 4);
    editor_->installEventFilter(this);
    connect(editor_, &QLineEdit::returnPressed, this, [this] { finishRename(true); });
    editor_->show();
    editor_->setFocus();
    QWidget::update();
}

bool TabButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            finishRename(false);
            return true;
        }
        // Losing focus commits the rename, so clicking elsewhere keeps the typed name.
        if (event->type() == QEvent::FocusOut) finishRename(true);
    }
    return QWidget::eventFilter(watched, event);
}

void TabButton::finishRename(bool commit) {
    // Return and the focus loss that follows commit once.
    if (finished_ || !editor_) return;
    finished_ = true;
    const QString text = editor_->text();
    // The filter is removed before hiding, because hiding the focused field can send a FocusOut
    // that would otherwise come back here.
    editor_->removeEventFilter(this);
    editor_->hide();
    editor_->deleteLater();
    // editor_ is cleared before the commit so the repaint shows the title again. Either branch
    // ends with the end-of-editing callback exactly once, since commitRename calls it itself.
    editor_ = nullptr;
    QWidget::update();
    if (commit)
        bar_.commitRename(tab_->id, text);
    else if (bar_.tabs_.onEditingEnded)
        bar_.tabs_.onEditingEnded();
}

} // namespace korvid
