/*
 * Connects the find bar to the search service and the view. Each step moves the view's selection
 * to the next or previous match and reveals it. recount() lists matches up to matchLimit for the
 * status text and the current match's index. addMatches() paints those matches as backgrounds, row
 * by row. The last term and options are kept so that recounts repeat them, and content changes
 * invalidate the service and recount after a short delay while the bar is shown.
 */
#include "Grelmark/View/TerminalFind.h"

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/View/FindBar.h"
#include "Grelmark/View/TerminalView.h"

#include <QLineEdit>

#include <algorithm>

namespace grelmark {

TerminalFind::TerminalFind(TerminalView& view) : view_(view), service_(view.terminal()) {
    recountTimer_.setSingleShot(true);
    recountTimer_.setInterval(150);
    // Single-shot and started only when idle (see contentChanged()), so a burst of output recounts
    // once, 150 ms after its first change.
    QObject::connect(&recountTimer_, &QTimer::timeout, [this] {
        if (visible()) recount();
    });
}

TerminalFind::~TerminalFind() = default;

FindBar& TerminalFind::bar() {
    // Made on first use: most views never search, and a bar's widgets cost
    // every new pane time.
    if (!bar_) {
        bar_ = new FindBar(&view_);
        bar_->onSearchChanged = [this](const QString& term) { termChanged(term); };
        bar_->onFindNext = [this] { findNext(); };
        bar_->onFindPrevious = [this] { findPrevious(); };
        bar_->onClose = [this] { close(); };
        bar_->onOptionsChanged = [this](const SearchOptions& options) { optionsChanged(options); };
        // A place() that came before the bar existed is replayed here from area_.
        if (area_) bar_->place(*area_);
    }
    return *bar_;
}

bool TerminalFind::visible() const {
    return bar_ && bar_->isVisible();
}

void TerminalFind::show(bool prefill) {
    const bool wasVisible = visible();
    bar();
    bar_->show();
    view_.layoutOverlays();
    std::string term;
    if (prefill) term = view_.selectedText();
    if (term.empty() && !wasVisible) {
        // The shared term fills the field only when the bar opens, so showing an open bar again
        // keeps what the user typed.
        if (const auto& shared = FindString::get()) term = *shared;
    }
    // A new term searches from the current place. Reopening with the old term only recounts and
    // leaves the selection where it is.
    if (!term.empty() && QString::fromStdString(term) != bar_->term()) {
        bar_->setTerm(QString::fromStdString(term));
        termChanged(bar_->term());
    } else if (!wasVisible && !bar_->term().isEmpty()) {
        term_ = bar_->term().toStdString();
        recount();
    }
    bar_->focusField();
}

void TerminalFind::close() {
    if (bar_) bar_->hide();
    recountTimer_.stop();
    setMatches({});
    view_.setFocus(Qt::OtherFocusReason);
}

void TerminalFind::termChanged(const QString& term) {
    term_ = term.toStdString();
    options_ = bar().options();
    // Clearing the field ends the search: the service forgets its state, the match selection goes
    // and the status is blanked.
    if (term_.empty()) {
        service_.reset();
        view_.selection().setActive(false);
        setMatches({});
        bar().setStatus({}, false);
        return;
    }
    FindString::set(term_);
    step(term_, options_, false);
}

void TerminalFind::optionsChanged(const SearchOptions& options) {
    options_ = options;
    if (!term_.empty()) step(term_, options_, false);
}

bool TerminalFind::findNext() {
    // With the bar hidden, the shared term and default options are used, so find next and find
    // previous work without opening the bar.
    const std::string term = visible() ? bar_->term().toStdString() : FindString::get().value_or("");
    if (term.empty()) return false;
    FindString::set(term);
    return step(term, visible() ? bar_->options() : SearchOptions{}, false);
}

bool TerminalFind::findPrevious() {
    const std::string term = visible() ? bar_->term().toStdString() : FindString::get().value_or("");
    if (term.empty()) return false;
    FindString::set(term);
    return step(term, visible() ? bar_->options() : SearchOptions{}, true);
}

bool TerminalFind::step(const std::string& term, const SearchOptions& options, bool backward) {
    term_ = term;
    options_ = options;
    SelectionService& selection = view_.selection();
    // A selection the user made by hand is where the next step starts.
    if (selection.active() && selection.hasSelectionRange()) {
        const auto [start, end] = selection.ordered();
        service_.lastSelection = SearchSelection{start, end};
    } else {
        service_.lastSelection.reset();
    }
    // The status is read after the call and tells why the result is empty: a bad pattern, a
    // timeout or no match.
    const auto result = backward ? service_.findPrevious(term, options) : service_.findNext(term, options);
    const SearchStatus status = service_.status();
    if (!result) {
        selection.setActive(false);
        setMatches({});
        if (status == SearchStatus::invalidPattern) {
            bar().setStatus(
                QStringLiteral("Invalid pattern: ") + QString::fromStdString(service_.errorMessage()), true);
        } else if (status == SearchStatus::timedOut) {
            bar().setStatus(QStringLiteral("Search stopped: the pattern took too long"), true);
        } else {
            bar().setStatus(QStringLiteral("No matches"), false);
        }
        return false;
    }
    const SearchSelection cells = service_.selectionFor(*result);
    // A match is a run of reading-order text, so rectangular mode is turned off before selecting
    // it.
    selection.setRectangular(false);
    selection.setSelection(cells.start, cells.end);
    reveal(result->row);
    recount();
    return true;
}

void TerminalFind::recount() {
    if (term_.empty()) {
        setMatches({});
        return;
    }
    auto matches = service_.findAll(term_, options_, matchLimit);
    const SearchStatus status = service_.status();
    summary_ = SearchMatchSummary{0, int(matches.size())};
    // The current match is the one selected: the selection keeps to its
    // text while output moves it, where the last step's result does not.
    current_.reset();
    const SelectionService& selection = view_.selection();
    if (selection.active() && selection.hasSelectionRange())
        current_ = selection.ordered().first;
    else if (service_.lastResult)
        current_ = Position{service_.lastResult->col, service_.lastResult->row};
    // When the current position is not among the listed matches, no index is shown and the status
    // reads "N found".
    if (current_) {
        const auto it = std::find_if(matches.begin(), matches.end(), [&](const SearchResult& r) {
            return r.row == current_->row && r.col == current_->col;
        });
        if (it != matches.end())
            summary_.index = int(it - matches.begin()) + 1;
        else
            current_.reset();
    }
    FindBar& bar = this->bar();
    if (status == SearchStatus::invalidPattern) {
        bar.setStatus(QStringLiteral("Invalid pattern: ") + QString::fromStdString(service_.errorMessage()),
                      true);
    } else if (status == SearchStatus::timedOut) {
        bar.setStatus(QStringLiteral("Search stopped: the pattern took too long"), true);
    } else if (summary_.total == 0) {
        bar.setStatus(QStringLiteral("No matches"), false);
    } else {
        // Reaching the limit shows the total as the limit followed by "+", since more may exist;
        // index 3 among 12 reads "3 of 12".
        const QString total = summary_.total >= matchLimit ? QStringLiteral("%1+").arg(matchLimit)
                                                           : QString::number(summary_.total);
        bar.setStatus(summary_.index > 0 ? QStringLiteral("%1 of %2").arg(summary_.index).arg(total)
                                         : QStringLiteral("%1 found").arg(total),
                      false);
    }
    setMatches(std::move(matches));
}

void TerminalFind::setMatches(std::vector<SearchResult> matches) {
    // Nothing changes on screen when there were no matches and there are still none, so no overlay
    // repaint is asked for.
    if (matches.empty() && matches_.empty()) return;
    matches_ = std::move(matches);
    view_.overlaysChanged();
}

void TerminalFind::contentChanged() {
    service_.invalidate();
    // The timer is not restarted while it runs, so steady output cannot put the recount off
    // indefinitely.
    if (visible() && !term_.empty() && !recountTimer_.isActive()) recountTimer_.start();
}

void TerminalFind::place(const QRect& area) {
    area_ = area;
    if (bar_) bar_->place(area);
}

void TerminalFind::reveal(int row) {
    Terminal& terminal = view_.terminal();
    // In the alternate buffer, or with no rows, the view is not scrolled.
    if (terminal.isCurrentBufferAlternate() || terminal.rows <= 0) return;
    const Buffer& buffer = terminal.activeBuffer();
    if (row >= buffer.yDisp() && row < buffer.yDisp() + terminal.rows) return;
    // Centres the row but never scrolls past yBase, the bottom. With 24 rows and yBase 500, row
    // 100 scrolls to 88, and row 10 scrolls to 0.
    view_.scrollToRow(std::min(std::max(0, buffer.yBase()), std::max(0, row - terminal.rows / 2)));
}

void TerminalFind::addMatches(int ringRow, int cols, render::RowDrawData& out) const {
    if (matches_.empty() || cols <= 0) return;
    // Positions become linear cell indices, row * cols + col, so a match that runs past a row's
    // end carries on at the next row's start.
    const long rowStart = long(ringRow) * cols;
    const long rowEnd = rowStart + cols;
    // Matches are in reading order: skip those that end before this row.
    auto it =
        std::lower_bound(matches_.begin(), matches_.end(), rowStart, [&](const SearchResult& m, long at) {
            // A match of size 0 counts as one cell, here and below, so it still shows.
            return long(m.row) * cols + m.col + std::max(m.size, 1) <= at;
        });
    for (; it != matches_.end(); ++it) {
        const long start = long(it->row) * cols + it->col;
        if (start >= rowEnd) break;
        const long end = start + std::max(it->size, 1);
        // Clipped to this row. In 80 columns, a 5-cell match at row 2, col 78 gives 78..80 on row
        // 2 and 0..3 on row 3.
        const int from = int(std::max(start, rowStart) - rowStart);
        const int to = int(std::min(end, rowEnd) - rowStart);
        if (to <= from) continue;
        // The current match that recount() found gets its own colour.
        const bool isCurrent = current_ && current_->row == it->row && current_->col == it->col;
        out.backgrounds.push_back(
            render::BackgroundRun{from, to - from, isCurrent ? currentMatchColor : matchColor});
    }
}

} // namespace grelmark
