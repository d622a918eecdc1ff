/*
 * A floating find bar with a text field, a status label and six tool buttons. It reports through
 * the callbacks onSearchChanged, onFindNext, onFindPrevious, onClose and onOptionsChanged, each
 * called only when set. It starts hidden; place() puts it at the top right of a given area. Enter,
 * Shift+Enter and Escape in the field are caught by the event filter.
 */
#include "Grelmark/View/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace grelmark {

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Find"));
    field_->setMinimumWidth(200);
    field_->setClearButtonEnabled(true);
    // The filter sees the field's keys before the line edit does, so Enter and Escape can be
    // taken.
    field_->installEventFilter(this);
    layout->addWidget(field_, 1);

    status_ = new QLabel(this);
    status_->setMinimumWidth(60);
    layout->addWidget(status_);

    previous_ = toolButton(QStringLiteral("\u2191"), QStringLiteral("Previous (Shift+Enter)"), false);
    next_ = toolButton(QStringLiteral("\u2193"), QStringLiteral("Next (Enter)"), false);
    caseSensitive_ = toolButton(QStringLiteral("Aa"), QStringLiteral("Case Sensitive"), true);
    regex_ = toolButton(QStringLiteral(".*"), QStringLiteral("Regex"), true);
    wholeWord_ = toolButton(QStringLiteral("Word"), QStringLiteral("Whole Word"), true);
    close_ = toolButton(QStringLiteral("\u2715"), QStringLiteral("Close (Escape)"), false);
    for (QToolButton* b : {previous_, next_, caseSensitive_, regex_, wholeWord_, close_})
        layout->addWidget(b);

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // settingTerm_ keeps setTerm's own text change from being reported as a search change.
        if (!settingTerm_ && onSearchChanged) onSearchChanged(text);
    });
    connect(previous_, &QToolButton::clicked, this, [this] {
        if (onFindPrevious) onFindPrevious();
    });
    connect(next_, &QToolButton::clicked, this, [this] {
        if (onFindNext) onFindNext();
    });
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    for (QToolButton* b : {caseSensitive_, regex_, wholeWord_})
        connect(b, &QToolButton::toggled, this, [this] {
            // Any of the three toggles reports all three options together.
            if (onOptionsChanged) onOptionsChanged(options());
        });
    hide();
}

QToolButton* FindBar::toolButton(const QString& text, const QString& tip, bool checkable) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    // The buttons never take focus, so typing stays in the field after a click.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QString FindBar::term() const {
    return field_->text();
}

void FindBar::setTerm(const QString& term) {
    settingTerm_ = true;
    field_->setText(term);
    settingTerm_ = false;
}

SearchOptions FindBar::options() const {
    return SearchOptions{caseSensitive_->isChecked(), regex_->isChecked(), wholeWord_->isChecked()};
}

void FindBar::setStatus(const QString& text, bool problem) {
    status_->setText(text);
    status_->setToolTip(text);
    QPalette palette = status_->palette();
    // A problem shows in red; otherwise the bar's own text colour is set, undoing an earlier red.
    palette.setColor(QPalette::WindowText,
                     problem ? QColor(0xd0, 0x40, 0x40) : this->palette().color(QPalette::WindowText));
    status_->setPalette(palette);
}

QString FindBar::status() const {
    return status_->text();
}

void FindBar::focusField() {
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::place(const QRect& area) {
    // The width is clamped between min(area width - 16, 320) and 520, then cut to area width - 16,
    // leaving 8 px on each side. For example, with a 200 px area and a hint of 250: clamp gives
    // 250, and the cut gives 184.
    const int width = std::clamp(sizeHint().width(), std::min(area.width() - 16, 320), 520);
    const int w = std::max(0, std::min(width, area.width() - 16));
    // QRect::right() is left + width - 1, hence the +1; the bar ends 8 px inside the area's right
    // edge.
    setGeometry(area.right() + 1 - 8 - w, area.top() + 8, w, sizeHint().height());
    raise();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift picks the backward search.
            const bool back = key->modifiers() & Qt::ShiftModifier;
            if (back && onFindPrevious) onFindPrevious();
            if (!back && onFindNext) onFindNext();
            // Returning true consumes the key, so the line edit never sees Enter or Escape.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (onClose) onClose();
            return true;
        }
    }
    // The terminal's own shortcut handling must not take the field's keys.
    if (watched == field_ && event->type() == QEvent::ShortcutOverride) {
        // Accepting the ShortcutOverride makes Qt deliver the key to the field as a key press
        // instead of firing a shortcut; returning false lets that press go on.
        event->accept();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel antialiased border on pixel centres inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawPath(path);
}

} // namespace grelmark
