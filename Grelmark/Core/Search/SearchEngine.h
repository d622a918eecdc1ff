#pragma once
// Finding text in the active buffer, scrollback included, one logical line
// (a row and the rows wrapped onto it) at a time: a literal or regular
// expression term, optionally case-sensitive and whole-word.  A term is
// compiled once; a regular expression runs with a time limit, and a search
// that runs into it is abandoned and says so rather than reporting "no match".
//
// Results are cells: the match starts at (col, row) and covers `size` cells
// in reading order (a wide character counts two), so it may run over the
// rows of one logical line but never across a hard line end.

#include "Grelmark/Core/Screen/Position.h"

#include <unicode/uversion.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace grelmark {

class Terminal;
class Buffer;
class BufferLine;

struct SearchOptions {
    bool caseSensitive = false;
    bool regex = false;
    bool wholeWord = false;
    friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

struct SearchResult {
    // The term, or for a regular expression the text it matched.
    std::string term;
    int col = 0;
    int row = 0; // ring row of the active buffer
    int size = 0;
    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// A selection as the stepping sees it: end exclusive.
struct SearchSelection {
    Position start;
    Position end;
};

enum class SearchStatus : uint8_t {
    found,
    notFound,
    emptyTerm,
    invalidPattern, // the regular expression does not compile: see errorMessage()
    timedOut,       // the regular expression ran out of time and the search stopped
};

class SearchEngine {
public:
    // The regular expression's limit per line, in its engine's steps (about milliseconds).
    static constexpr int32_t matchTimeLimit = 50;

    explicit SearchEngine(Terminal& terminal);
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Forward from (startCol, startRow) to the last row, no wrap-around.
    std::optional<SearchResult> find(std::string_view term, int startRow, int startCol,
                                     const SearchOptions& options = {});
    // The next match after the previous selection (from its start when the
    // term changed), wrapping round to the top.
    std::optional<SearchResult>
    findNextWithSelection(std::string_view term, const SearchOptions& options,
                          const std::optional<std::string>& cachedSearchTerm,
                          const std::optional<SearchSelection>& previousSelection);
    // The match before the previous selection, wrapping round to the bottom.
    std::optional<SearchResult>
    findPreviousWithSelection(std::string_view term, const SearchOptions& options,
                              const std::optional<std::string>& cachedSearchTerm,
                              const std::optional<SearchSelection>& previousSelection);
    // Matches in reading order from the top, not overlapping, at most `limit`.
    std::vector<SearchResult> findAll(std::string_view term, const SearchOptions& options, int limit);

    // How the last operation ended, and for an invalid pattern why.
    SearchStatus status() const { return status_; }
    const std::string& errorMessage() const { return errorMessage_; }

    // Forgets the texts of lines kept from earlier searches.  Not needed
    // after output: a kept text is used only while its rows are the same
    // (row and change count), and rows that left the scrollback drop theirs.
    void invalidate();

private:
    struct LineText;
    struct Entry;
    struct Query;
    struct Match {
        int start = 0; // UTF-16 offsets in the line's text
        int end = 0;
    };

    Buffer& buffer() const;
    int lineCount() const;
    int logicalStart(int row) const;
    int logicalEnd(int first) const;
    // Brings the kept texts in line with the buffer (screen, columns,
    // folding, rows dropped off the top).
    void syncStore();
    // Whether the line starting at `first` has a text kept, still true to its rows.
    bool isKept(int first);
    LineText keptLine(int first) const;
    // Builds the line's text into the store and keeps it.
    LineText buildLine(int first);
    // The line's text, or nothing when a literal term cannot occur in it:
    // a line of plain one-cell ASCII is checked on its cells, without
    // building (and keeping) its text.
    std::optional<LineText> candidateLine(int first);
    bool cannotContainLiteral(int first);
    static void chooseProbes(Query& query);
    bool prepare(std::string_view term, const SearchOptions& options);
    bool begin(std::string_view term, const SearchOptions& options);
    // Offsets of the first (or with `last`, the last) accepted match in the
    // line's text within [from, to): for `last` a match must end by `to`.
    std::optional<Match> matchIn(const LineText& line, int from, int to, bool last);
    std::optional<Match> nextCandidate(const LineText& line, int from, int to);
    bool isWholeWord(const LineText& line, const Match& match) const;
    int offsetOfCell(const LineText& line, int row, int col) const;
    SearchResult resultFor(const LineText& line, const Match& match) const;
    // Searches whole lines from the one containing `row`: forward from the
    // offset of (col, row) to the end, or backward for a match ending by it.
    std::optional<SearchResult> searchLine(int row, int col, bool backward);
    std::optional<SearchResult> forward(Position from, bool wrap, std::optional<Position> wrapEnd);
    std::optional<SearchResult> backward(Position from, bool wrap);
    std::optional<SearchResult> finish(std::optional<SearchResult> result);

    Terminal& terminal_;
    std::unique_ptr<Query> query_;
    // Texts of logical lines kept between searches: one entry per row (used
    // for rows that start a line), the texts, unit-to-cell maps and the rows'
    // identities in shared stores.
    std::vector<Entry> entries_;
    std::u16string textStore_; // its first textUsed_ units hold texts
    size_t textUsed_ = 0;
    std::vector<int32_t> cellStore_;
    std::vector<std::pair<const BufferLine*, uint64_t>> rowStore_;
    std::vector<char> asciiScratch_;
    int storeLinesTop_ = -1;
    int storeCols_ = 0;
    bool storeAlternate_ = false;
    bool storeFolded_ = false;
    SearchStatus status_ = SearchStatus::notFound;
    std::string errorMessage_;
};

} // namespace grelmark
