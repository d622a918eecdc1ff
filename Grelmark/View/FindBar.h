#pragma once
// The find bar of a terminal view: a field for the term, previous and next
// buttons, switches for case, regular expressions and whole words, a line
// that says where the search stands ("3 of 12", "No matches", why a pattern
// is refused or why a search stopped) and a close button.  It only reports
// what the user does; the view's find controller decides what to search.

#include "Grelmark/Core/Search/SearchEngine.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace grelmark {

class FindBar final : public QWidget {
public:
    explicit FindBar(QWidget* parent);

    std::function<void(const QString& term)> onSearchChanged;
    std::function<void()> onFindNext;
    std::function<void()> onFindPrevious;
    std::function<void()> onClose;
    std::function<void(const SearchOptions&)> onOptionsChanged;

    QString term() const;
    // Sets the field without reporting a change.
    void setTerm(const QString& term);
    SearchOptions options() const;
    void setStatus(const QString& text, bool problem);
    QString status() const;
    // Gives the field the keyboard focus with its text selected.
    void focusField();
    QLineEdit* field() const { return field_; }
    // Places the bar at the top-right corner of its parent's `area`.
    void place(const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* toolButton(const QString& text, const QString& tip, bool checkable);

    QLineEdit* field_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* caseSensitive_ = nullptr;
    QToolButton* regex_ = nullptr;
    QToolButton* wholeWord_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* status_ = nullptr;
    bool settingTerm_ = false;
};

} // namespace grelmark
