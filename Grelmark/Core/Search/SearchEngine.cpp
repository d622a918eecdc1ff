#include "Grelmark/Core/Search/SearchEngine.h"

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <functional>

namespace grelmark {

namespace {

// Texts of lines kept between searches, in UTF-16 units; beyond this the
// cache starts over.
constexpr size_t maxCachedUnits = size_t(64) << 20;

char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
}

bool isWordCharacter(UChar32 c) {
    return c == '_' || u_isalnum(c) || u_charType(c) == U_NON_SPACING_MARK ||
           u_charType(c) == U_COMBINING_SPACING_MARK;
}

void appendUnits(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text += char16_t(c);
    } else {
        text += char16_t(U16_LEAD(c));
        text += char16_t(U16_TRAIL(c));
    }
}

} // namespace

// The text of one logical line.  `cells` gives the linear cell (counted from
// the line's first row, cols per row) of every UTF-16 unit; it is empty when
// unit i is cell i (every cell one unit wide and one column wide).
struct SearchEngine::LineText {
    int first = 0;
    int last = 0;
    std::u16string text;
    std::u16string folded;
    std::vector<int32_t> cells;
    std::vector<std::pair<const BufferLine*, uint64_t>> rows;

    int cellOf(int unit) const { return cells.empty() ? unit : cells[size_t(unit)]; }
};

struct SearchEngine::Query {
    std::string term;
    SearchOptions options;
    std::u16string needle; // literal: the term, folded unless case-sensitive
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
    bool valid = false;
};

SearchEngine::SearchEngine(Terminal& terminal) : terminal_(terminal) {}
SearchEngine::~SearchEngine() = default;

Buffer& SearchEngine::buffer() const {
    return terminal_.activeBuffer();
}
int SearchEngine::lineCount() const {
    return buffer().lines().count();
}

void SearchEngine::invalidate() {
    lines_.clear();
    cachedUnits_ = 0;
}

int SearchEngine::logicalStart(int row) const {
    CircularBufferLineList& lines = buffer().lines();
    while (row > 0 && lines[row].isWrapped)
        --row;
    return row;
}

int SearchEngine::logicalEnd(int first) const {
    CircularBufferLineList& lines = buffer().lines();
    int last = first;
    while (last + 1 < lines.count() && lines[last + 1].isWrapped)
        ++last;
    return last;
}

const SearchEngine::LineText& SearchEngine::lineAt(int first) {
    CircularBufferLineList& lines = buffer().lines();
    // Rows change place when the ring drops rows or the screen switches.
    if (cachedLinesTop_ != buffer().totalLinesTrimmed() ||
        cachedAlternate_ != terminal_.isCurrentBufferAlternate()) {
        invalidate();
        cachedLinesTop_ = buffer().totalLinesTrimmed();
        cachedAlternate_ = terminal_.isCurrentBufferAlternate();
    }
    auto& slot = lines_[first];
    if (slot) {
        bool fresh = slot->last + 1 >= lines.count() || !lines[slot->last + 1].isWrapped;
        for (int row = slot->first; fresh && row <= slot->last; ++row) {
            const BufferLine& line = lines[row];
            const auto& seen = slot->rows[size_t(row - slot->first)];
            fresh = seen.first == &line && seen.second == line.generation;
        }
        if (fresh) return *slot;
        cachedUnits_ -= slot->text.size();
    }
    if (cachedUnits_ > maxCachedUnits) {
        lines_.clear();
        cachedUnits_ = 0;
    }
    auto& entry = lines_[first];
    if (!entry) entry = std::make_unique<LineText>();
    LineText& line = *entry;
    line.first = first;
    line.last = logicalEnd(first);
    line.text.clear();
    line.cells.clear();
    line.rows.clear();
    const int cols = terminal_.cols;
    bool identity = true;
    for (int row = first; row <= line.last; ++row) {
        const BufferLine& bl = lines[row];
        line.rows.emplace_back(&bl, bl.generation);
        const bool continues = row < line.last;
        int length = continues ? std::min(bl.count(), cols) : std::min(bl.getTrimmedLength(), cols);
        // A wide character that did not fit leaves an empty cell at the edge.
        if (continues && length > 0 && bl[length - 1].code == 0 && bl[length - 1].width <= 1 &&
            lines[row + 1][0].width == 2)
            --length;
        const CharData* cells = bl.data();
        const int base = (row - first) * cols;
        // Identity holds while every cell so far is one unit in its own column.
        if (identity && (base != int(line.text.size()))) {
            identity = false;
            line.cells.resize(line.text.size());
            for (size_t i = 0; i < line.cells.size(); ++i)
                line.cells[i] = int32_t(i);
        }
        for (int col = 0; col < length; ++col) {
            const CharData& cell = cells[col];
            if (cell.width == 0 && col > 0 && cells[col - 1].width == 2) continue;
            const int32_t code = cell.code;
            const size_t before = line.text.size();
            if (code == 0) {
                line.text += u' ';
            } else if (code < 0xD800 && cell.width == 1) {
                line.text += char16_t(code);
            } else if (code >= CharData::firstGraphemeCode) {
                const std::u32string cluster = terminal_.clusterFor(code);
                for (char32_t c : cluster)
                    appendUnits(line.text, c);
                if (cluster.empty()) line.text += u' ';
            } else {
                appendUnits(line.text, isValidScalar(code) ? char32_t(code) : U' ');
            }
            const size_t added = line.text.size() - before;
            if (identity && (added != 1 || cell.width != 1 || int(before) != base + col)) {
                identity = false;
                line.cells.resize(before);
                for (size_t i = 0; i < before; ++i)
                    line.cells[i] = int32_t(i);
            }
            if (!identity)
                for (size_t i = 0; i < added; ++i)
                    line.cells.push_back(base + col);
        }
    }
    line.folded.clear();
    cachedUnits_ += line.text.size();
    return line;
}

bool SearchEngine::prepare(std::string_view term, const SearchOptions& options) {
    if (query_ && query_->term == term && query_->options == options) return query_->valid;
    query_ = std::make_unique<Query>();
    query_->term = std::string(term);
    query_->options = options;
    errorMessage_.clear();
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(term.data(), int32_t(term.size())));
    if (options.regex) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        query_->pattern.reset(icu::RegexPattern::compile(
            source, options.caseSensitive ? 0 : UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_SUCCESS(status)) query_->matcher.reset(query_->pattern->matcher(status));
        if (U_SUCCESS(status)) query_->matcher->setTimeLimit(matchTimeLimit, status);
        if (U_FAILURE(status)) {
            errorMessage_ =
                std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
            query_->pattern.reset();
            query_->matcher.reset();
            return false;
        }
    } else {
        for (int32_t i = 0; i < source.length();) {
            const UChar32 c = source.char32At(i);
            appendUnits(query_->needle, options.caseSensitive ? char32_t(c) : fold(char32_t(c)));
            i += U16_LENGTH(c);
        }
        if (query_->needle.empty()) return false;
    }
    query_->valid = true;
    return true;
}

bool SearchEngine::isWholeWord(const LineText& line, const Match& match) const {
    const std::u16string& text = line.text;
    if (match.start > 0) {
        UChar32 before;
        int32_t i = match.start;
        U16_PREV(text.data(), 0, i, before);
        if (isWordCharacter(before)) return false;
    }
    if (match.end < int(text.size())) {
        UChar32 after;
        int32_t i = match.end;
        U16_NEXT(text.data(), i, int32_t(text.size()), after);
        if (isWordCharacter(after)) return false;
    }
    return true;
}

std::optional<SearchEngine::Match> SearchEngine::nextCandidate(const LineText& line, int from, int to) {
    Query& q = *query_;
    if (from > to) return std::nullopt;
    if (!q.options.regex) {
        const std::u16string* haystack = &line.text;
        if (!q.options.caseSensitive) {
            if (line.folded.empty() && !line.text.empty()) {
                auto& folded = const_cast<LineText&>(line).folded;
                folded.reserve(line.text.size());
                for (size_t i = 0; i < line.text.size();) {
                    UChar32 c;
                    U16_NEXT(line.text.data(), i, line.text.size(), c);
                    const char32_t f = fold(char32_t(c));
                    // Simple folding keeps a character's length; where it
                    // would not, the character stays as it is.
                    if (U16_LENGTH(f) == U16_LENGTH(c))
                        appendUnits(folded, f);
                    else
                        appendUnits(folded, char32_t(c));
                }
            }
            haystack = &line.folded;
        }
        const std::u16string_view view(haystack->data(), size_t(to));
        const size_t at = view.find(q.needle, size_t(from));
        if (at == std::u16string_view::npos) return std::nullopt;
        return Match{int(at), int(at + q.needle.size())};
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString alias(false, line.text.data(), int32_t(line.text.size()));
    q.matcher->reset(alias);
    q.matcher->region(from, to, status);
    q.matcher->useAnchoringBounds(false);
    q.matcher->useTransparentBounds(true);
    // An empty match is stepped past, not reported.
    while (q.matcher->find(status) && U_SUCCESS(status)) {
        const int s = q.matcher->start(status), e = q.matcher->end(status);
        if (e > s) return Match{s, e};
    }
    if (status == U_REGEX_TIME_OUT) status_ = SearchStatus::timedOut;
    return std::nullopt;
}

std::optional<SearchEngine::Match> SearchEngine::matchIn(const LineText& line, int from, int to, bool last) {
    std::optional<Match> best;
    int at = from;
    while (at <= to && status_ != SearchStatus::timedOut) {
        const auto m = nextCandidate(line, at, int(line.text.size()));
        if (!m || (last && m->end > to)) break;
        // Whole word: a rejected occurrence does not end the row's search.
        if (!query_->options.wholeWord || isWholeWord(line, *m)) {
            if (!last) return m;
            best = m;
            at = m->end;
        } else {
            at = m->start + 1;
        }
    }
    return best;
}

int SearchEngine::offsetOfCell(const LineText& line, int row, int col) const {
    const int linear = (row - line.first) * terminal_.cols + col;
    if (line.cells.empty()) return std::clamp(linear, 0, int(line.text.size()));
    const auto it = std::lower_bound(line.cells.begin(), line.cells.end(), linear);
    return int(it - line.cells.begin());
}

SearchResult SearchEngine::resultFor(const LineText& line, const Match& match) const {
    const int cols = std::max(terminal_.cols, 1);
    const int startCell = line.cellOf(match.start);
    const int lastCell = line.cellOf(match.end - 1);
    CircularBufferLineList& lines = buffer().lines();
    const int lastRow = line.first + lastCell / cols;
    const int width = lastRow < lines.count() ? std::max<int>(lines[lastRow][lastCell % cols].width, 1) : 1;
    SearchResult result;
    result.col = startCell % cols;
    result.row = line.first + startCell / cols;
    result.size = lastCell + width - startCell;
    if (query_->options.regex) {
        icu::UnicodeString(false, line.text.data() + match.start, match.end - match.start)
            .toUTF8String(result.term);
    } else {
        result.term = query_->term;
    }
    return result;
}

std::optional<SearchResult> SearchEngine::searchLine(int row, int col, bool backward) {
    if (row < 0 || row >= lineCount()) return std::nullopt;
    const int first = logicalStart(row);
    const LineText& line = lineAt(first);
    const int offset = offsetOfCell(line, row, col);
    const auto m =
        backward ? matchIn(line, 0, offset, true) : matchIn(line, offset, int(line.text.size()), false);
    if (!m) return std::nullopt;
    return resultFor(line, *m);
}

std::optional<SearchResult> SearchEngine::forward(Position from, bool wrap, std::optional<Position> wrapEnd) {
    const int count = lineCount();
    if (count == 0) return std::nullopt;
    from.row = std::clamp(from.row, 0, count - 1);
    if (auto r = searchLine(from.row, from.col, false)) return r;
    for (int row = logicalEnd(logicalStart(from.row)) + 1; row < count && status_ != SearchStatus::timedOut;
         row = logicalEnd(row) + 1) {
        if (auto r = searchLine(row, 0, false)) return r;
    }
    if (!wrap) return std::nullopt;
    const int stop = logicalStart(wrapEnd ? wrapEnd->row : from.row);
    for (int row = 0; row < stop && status_ != SearchStatus::timedOut; row = logicalEnd(row) + 1) {
        if (auto r = searchLine(row, 0, false)) return r;
    }
    // Back where the search began: the start of that line.
    if (status_ != SearchStatus::timedOut)
        if (auto r = searchLine(stop, 0, false)) return r;
    return std::nullopt;
}

std::optional<SearchResult> SearchEngine::backward(Position from, bool wrap) {
    const int count = lineCount();
    if (count == 0) return std::nullopt;
    from.row = std::clamp(from.row, 0, count - 1);
    if (auto r = searchLine(from.row, from.col, true)) return r;
    const int startLine = logicalStart(from.row);
    auto endOf = [&](int first) { return logicalEnd(first); };
    for (int row = startLine - 1; row >= 0 && status_ != SearchStatus::timedOut;) {
        const int first = logicalStart(row);
        if (auto r = searchLine(endOf(first), terminal_.cols, true)) return r;
        row = first - 1;
    }
    if (!wrap) return std::nullopt;
    for (int row = count - 1; row >= startLine && status_ != SearchStatus::timedOut;) {
        const int first = logicalStart(row);
        if (auto r = searchLine(endOf(first), terminal_.cols, true)) return r;
        row = first - 1;
    }
    return std::nullopt;
}

std::optional<SearchResult> SearchEngine::finish(std::optional<SearchResult> result) {
    if (status_ != SearchStatus::timedOut) status_ = result ? SearchStatus::found : SearchStatus::notFound;
    return status_ == SearchStatus::timedOut ? std::nullopt : result;
}

std::optional<SearchResult> SearchEngine::find(std::string_view term, int startRow, int startCol,
                                               const SearchOptions& options) {
    status_ = SearchStatus::notFound;
    if (term.empty()) {
        status_ = SearchStatus::emptyTerm;
        return std::nullopt;
    }
    if (!prepare(term, options)) {
        status_ = options.regex ? SearchStatus::invalidPattern : SearchStatus::emptyTerm;
        return std::nullopt;
    }
    if (startCol > terminal_.cols || startRow < 0 || startRow >= lineCount()) return std::nullopt;
    return finish(forward({std::max(startCol, 0), startRow}, false, std::nullopt));
}

std::optional<SearchResult>
SearchEngine::findNextWithSelection(std::string_view term, const SearchOptions& options,
                                    const std::optional<std::string>& cachedSearchTerm,
                                    const std::optional<SearchSelection>& previous) {
    status_ = SearchStatus::notFound;
    if (term.empty()) {
        status_ = SearchStatus::emptyTerm;
        return std::nullopt;
    }
    if (!prepare(term, options)) {
        status_ = options.regex ? SearchStatus::invalidPattern : SearchStatus::emptyTerm;
        return std::nullopt;
    }
    Position start{0, 0};
    if (previous) start = cachedSearchTerm && *cachedSearchTerm == term ? previous->end : previous->start;
    return finish(forward(start, true, previous ? std::optional<Position>(previous->start) : std::nullopt));
}

std::optional<SearchResult>
SearchEngine::findPreviousWithSelection(std::string_view term, const SearchOptions& options,
                                        const std::optional<std::string>& cachedSearchTerm,
                                        const std::optional<SearchSelection>& previous) {
    status_ = SearchStatus::notFound;
    if (term.empty()) {
        status_ = SearchStatus::emptyTerm;
        return std::nullopt;
    }
    if (!prepare(term, options)) {
        status_ = options.regex ? SearchStatus::invalidPattern : SearchStatus::emptyTerm;
        return std::nullopt;
    }
    Position start{terminal_.cols, lineCount() - 1};
    if (previous) {
        start = previous->start;
        // A changed term may still match where the selection is.
        if (!cachedSearchTerm || *cachedSearchTerm != term) {
            if (auto here = searchLine(previous->start.row, previous->start.col, false);
                here && here->row == previous->start.row && here->col == previous->start.col)
                return finish(here);
        }
    }
    return finish(backward(start, true));
}

std::vector<SearchResult> SearchEngine::findAll(std::string_view term, const SearchOptions& options,
                                                int limit) {
    std::vector<SearchResult> all;
    status_ = SearchStatus::notFound;
    if (term.empty() || limit <= 0) {
        if (term.empty()) status_ = SearchStatus::emptyTerm;
        return all;
    }
    if (!prepare(term, options)) {
        status_ = options.regex ? SearchStatus::invalidPattern : SearchStatus::emptyTerm;
        return all;
    }
    const int count = lineCount();
    for (int first = 0; first < count && int(all.size()) < limit; first = logicalEnd(first) + 1) {
        const LineText& line = lineAt(first);
        int at = 0;
        while (int(all.size()) < limit) {
            const auto m = matchIn(line, at, int(line.text.size()), false);
            if (!m) break;
            all.push_back(resultFor(line, *m));
            at = m->end;
        }
        if (status_ == SearchStatus::timedOut) return {};
    }
    status_ = all.empty() ? SearchStatus::notFound : SearchStatus::found;
    return all;
}

} // namespace grelmark
