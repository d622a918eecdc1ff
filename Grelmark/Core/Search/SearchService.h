#pragma once
// The find state of one terminal view: the term and options of the last
// step, where the next step starts (the selection), the match it found, and
// the match count and index for the find bar.

#include "Grelmark/Core/Search/SearchEngine.h"

#include <optional>
#include <string>
#include <vector>

namespace grelmark {

struct SearchState {
    std::optional<std::string> cachedSearchTerm;
    std::optional<SearchOptions> lastSearchOptions;
};

struct SearchMatchSummary {
    int index = 0; // 1-based position of the current match, 0 when none
    int total = 0;
    friend bool operator==(const SearchMatchSummary&, const SearchMatchSummary&) = default;
};

class SearchService {
public:
    explicit SearchService(Terminal& terminal);

    // An empty term forgets the stepping state and finds nothing.
    std::optional<SearchResult> findNext(std::string_view term, const SearchOptions& options = {});
    std::optional<SearchResult> findPrevious(std::string_view term, const SearchOptions& options = {});
    std::vector<SearchResult> findAll(std::string_view term, const SearchOptions& options, int limit);
    SearchMatchSummary summary(std::string_view term, const SearchOptions& options, int limit);

    // How the last operation ended (not found, invalid pattern, out of time...).
    SearchStatus status() const { return engine_.status(); }
    const std::string& errorMessage() const { return engine_.errorMessage(); }

    // After output or a resize: drops cached line texts, the selection and the last result.
    void invalidate();
    // invalidate(), and forgets the term and options too.
    void reset();

    // Where the next step starts; the view sets it from its selection.
    std::optional<SearchSelection> lastSelection;
    std::optional<SearchResult> lastResult;
    const SearchState& state() const { return state_; }

    // The selection a result stands for (end exclusive).
    SearchSelection selectionFor(const SearchResult& result) const;

private:
    std::optional<SearchResult> step(std::string_view term, const SearchOptions& options, bool backward);

    Terminal& terminal_;
    SearchEngine engine_;
    SearchState state_;
};

// The find string, shared by every terminal of the application and kept in
// memory only (never on the clipboard): what Find Next uses when the find
// bar is hidden, and what a new find bar starts with.
class FindString {
public:
    static const std::optional<std::string>& get();
    static void set(std::string text);
    static void clear();
};

} // namespace grelmark
