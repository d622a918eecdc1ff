/*
 * Wraps a SearchEngine for one terminal and adds stepping state. Each findNext or findPrevious
 * hands the engine the previous step's term and the current selection, then records the match and
 * the selection it stands for, so the next step continues from there. summary counts what findAll
 * returns and locates the last result among those matches. invalidate and reset drop this state
 * after the screen changes.
 */
#include "Grelmark/Core/Search/SearchService.h"

#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>

namespace grelmark {

SearchService::SearchService(Terminal& terminal) : terminal_(terminal), engine_(terminal) {}

SearchSelection SearchService::selectionFor(const SearchResult& result) const {
    // Clamped to 1 so the division and modulo below never divide by zero.
    const int cols = std::max(terminal_.cols, 1);
    const Position start{result.col, result.row};
    if (result.size == 0) return {start, start};
    // The end as a cell offset from row 0, so a match can run onto later rows. With cols 80, row
    // 2, col 75 and size 10, linear is 250, so the end is column 10 of row 3. With size 5 it is
    // 240, which the next line turns into column 80 of row 2.
    const long linear = long(result.row) * cols + result.col + result.size;
    // A match that ends at the right edge ends there, not at the next row's start.
    const Position end = linear % cols == 0 ? Position{cols, int(linear / cols) - 1}
                                            : Position{int(linear % cols), int(linear / cols)};
    return {start, end};
}

std::optional<SearchResult> SearchService::step(std::string_view term, const SearchOptions& options,
                                                bool backward) {
    if (term.empty()) {
        reset();
        return std::nullopt;
    }
    state_.lastSearchOptions = options;
    // The engine gets the previous step's term and selection, so both are updated only after it
    // returns.
    auto result =
        backward ? engine_.findPreviousWithSelection(term, options, state_.cachedSearchTerm, lastSelection)
                 : engine_.findNextWithSelection(term, options, state_.cachedSearchTerm, lastSelection);
    state_.cachedSearchTerm = std::string(term);
    lastResult = result;
    lastSelection = result ? std::optional<SearchSelection>(selectionFor(*result)) : std::nullopt;
    return result;
}

std::optional<SearchResult> SearchService::findNext(std::string_view term, const SearchOptions& options) {
    return step(term, options, false);
}

std::optional<SearchResult> SearchService::findPrevious(std::string_view term, const SearchOptions& options) {
    return step(term, options, true);
}

std::vector<SearchResult> SearchService::findAll(std::string_view term, const SearchOptions& options,
                                                 int limit) {
    return engine_.findAll(term, options, limit);
}

SearchMatchSummary SearchService::summary(std::string_view term, const SearchOptions& options, int limit) {
    const auto all = findAll(term, options, limit);
    SearchMatchSummary summary{0, int(all.size())};
    // Matches are compared by row and column only. The index stays 0 when there is no last result,
    // or when it lies beyond findAll's limit.
    if (lastResult) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const SearchResult& r) {
            return r.row == lastResult->row && r.col == lastResult->col;
        });
        if (it != all.end()) summary.index = int(it - all.begin()) + 1;
    }
    return summary;
}

void SearchService::invalidate() {
    engine_.invalidate();
    lastSelection.reset();
    lastResult.reset();
}

void SearchService::reset() {
    invalidate();
    // invalidate runs first, so the selection and result are gone too.
    state_ = {};
}

namespace {
std::optional<std::string>& findStringStorage() {
    static std::optional<std::string> text;
    return text;
}
} // namespace

const std::optional<std::string>& FindString::get() {
    return findStringStorage();
}
void FindString::set(std::string text) {
    findStringStorage() = std::move(text);
}
void FindString::clear() {
    findStringStorage().reset();
}

} // namespace grelmark
