#include "Grelmark/Core/Search/SearchEngine.h"

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// How common an ASCII character is in what terminals show (prose, code,
// logs), roughly, in tenths of a percent; upper case counts for little
// unless folded onto lower case.
int commonness(char c) {
    static constexpr const char* letters = "etaoinshrdlcumwfgypbvkjxqz";
    static constexpr int letterShare[26] = {127, 91, 82, 75, 70, 67, 63, 61, 60, 43, 40, 28, 28,
                                            24,  24, 22, 20, 20, 19, 15, 10, 8,  2,  2,  1,  1};
    if (c >= 'a' && c <= 'z') return letterShare[std::strchr(letters, c) - letters];
    if (c >= 'A' && c <= 'Z') return letterShare[std::strchr(letters, c + 32) - letters] / 10;
    if (c >= '0' && c <= '9') return 50;
    if (std::strchr(".,/-_:=()\"'", c)) return 30;
    if (std::strchr(";[]{}<>+*", c)) return 12;
    return 4;
}

// Which of three probe characters occur in runs of cells, and whether any
// cell holds more than ASCII.  Each probe is two codes (its two cases); the
// loop reads four codes at a time where the processor allows.
class ProbeScan {
public:
    explicit ProbeScan(const uint32_t (&probes)[3][2]) {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 2; ++k)
                probe_[i][k] = probes[i][k];
#if defined(__SSE2__)
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 2; ++k)
                vprobe_[i][k] = _mm_set1_epi32(int(probes[i][k]));
#endif
    }

    // Cells where probe 0 occurs: row (counted from the line's first) and
    // column, the first `capacity` of them.
    struct Hit {
        int row, col;
    };
    static constexpr int capacity = 16;

    void add(const CharData* cells, int count, int row) {
        int col = 0;
#if defined(__SSE2__)
        static_assert(sizeof(CharData) == 16 && offsetof(CharData, code) == 0);
        for (; col + 4 <= count; col += 4) {
            const auto* p = reinterpret_cast<const __m128i*>(cells + col);
            const __m128i ab = _mm_unpacklo_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
            const __m128i cd = _mm_unpacklo_epi32(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3));
            const __m128i codes = _mm_unpacklo_epi64(ab, cd);
            vother_ = _mm_or_si128(vother_, codes);
            const __m128i first =
                _mm_or_si128(_mm_cmpeq_epi32(codes, vprobe_[0][0]), _mm_cmpeq_epi32(codes, vprobe_[0][1]));
            vseen_[0] = _mm_or_si128(vseen_[0], first);
            for (int i = 1; i < 3; ++i)
                vseen_[i] = _mm_or_si128(vseen_[i], _mm_or_si128(_mm_cmpeq_epi32(codes, vprobe_[i][0]),
                                                                 _mm_cmpeq_epi32(codes, vprobe_[i][1])));
            if (const int lanes = _mm_movemask_epi8(first); lanes != 0) [[unlikely]]
                for (int lane = 0; lane < 4; ++lane)
                    if (lanes & (1 << (lane * 4))) hit(row, col + lane);
        }
#endif
        for (; col < count; ++col) {
            const uint32_t code = uint32_t(cells[col].code);
            other_ |= code;
            for (int i = 0; i < 3; ++i)
                seen_ |= uint32_t((code == probe_[i][0]) | (code == probe_[i][1])) << i;
            if ((code == probe_[0][0]) | (code == probe_[0][1])) hit(row, col);
        }
    }

    const Hit* hits() const {
        return hits_;
    }
    int hitCount() const {
        return hitCount_;
    }
    // More hits than were kept.
    bool overflowed() const {
        return overflowed_;
    }

    // Bit i: probe i occurs.
    uint32_t seen() const {
        uint32_t bits = seen_;
#if defined(__SSE2__)
        for (int i = 0; i < 3; ++i)
            bits |= uint32_t(_mm_movemask_epi8(vseen_[i]) != 0) << i;
#endif
        return bits;
    }
    // Non-zero when a code is beyond ASCII.
    uint32_t other() const {
        uint32_t bits = other_;
#if defined(__SSE2__)
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), vother_);
        bits |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
        return bits & ~0x7fu;
    }

private:
    void hit(int row, int col) {
        if (hitCount_ == capacity) {
            overflowed_ = true;
            return;
        }
        hits_[hitCount_++] = {row, col};
    }

    Hit hits_[capacity];
    int hitCount_ = 0;
    bool overflowed_ = false;
    uint32_t probe_[3][2];
    uint32_t seen_ = 0;
    uint32_t other_ = 0;
#if defined(__SSE2__)
    __m128i vprobe_[3][2];
    __m128i vseen_[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    __m128i vother_ = _mm_setzero_si128();
#endif
};

// The text unit of an ASCII cell: blanks read as spaces, upper case folded
// when asked.
uint32_t asciiUnit(uint32_t code, bool folded) {
    if (code == 0) return ' ';
    return folded && code - 'A' < 26u ? code + 32 : code;
}

// Searches read row after row, each in its own block of memory: ask for
// the next row's cells early.
void prefetchCells(CircularBufferLineList& lines, int row) {
    if (row >= lines.count()) return;
    const BufferLine& next = lines[row];
    const char* bytes = reinterpret_cast<const char*>(next.data());
    const size_t size = size_t(next.count()) * sizeof(CharData);
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(bytes + offset);
}

} // namespace

// The text of one logical line, pointing into the engine's store (valid
// until the next line is fetched).  `cells` gives the linear cell (counted
// from the line's first row, cols per row) of every UTF-16 unit; it is null
// when unit i is cell i (every cell one unit wide and one column wide).
struct SearchEngine::LineText {
    int first = 0;
    int last = 0;
    std::u16string_view text;
    const int32_t* cells = nullptr;

    int cellOf(int unit) const { return cells ? cells[unit] : unit; }
};

// Where a logical line's text lies in the store.
struct SearchEngine::Entry {
    int32_t textOffset = -1; // -1: not built
    int32_t length = 0;
    int32_t cellsOffset = -1; // -1: identity
    int32_t rowSpan = 0;      // rows after the first
    int32_t rowsOffset = 0;
};

struct SearchEngine::Query {
    std::string term;
    SearchOptions options;
    std::u16string needle;   // literal: the term, folded unless case-sensitive
    std::string asciiNeedle; // the needle when it is all ASCII, else empty
    // Up to three of the needle's rarest characters, each as the codes a
    // cell may hold for it (both cases unless case-sensitive).
    uint32_t probes[3][2] = {};
    int probeOffset = 0; // where probe 0 first stands in the needle
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
    bool valid = false;
};

// The probes: distinct characters of an ASCII needle, rarest first, never
// the space (empty cells read as spaces).
void SearchEngine::chooseProbes(Query& q) {
    std::string chars;
    for (char c : q.asciiNeedle)
        if (c != ' ' && chars.find(c) == std::string::npos) chars += c;
    std::stable_sort(chars.begin(), chars.end(),
                     [](char a, char b) { return commonness(a) < commonness(b); });
    // No probe at all (a needle of spaces): every line goes to the second pass.
    if (chars.empty()) {
        for (auto& probe : q.probes) {
            probe[0] = ' ';
            probe[1] = 0;
        }
        return;
    }
    q.probeOffset = int(q.asciiNeedle.find(chars[0]));
    // Unused probes repeat the first.
    for (int i = 0; i < 3; ++i) {
        const auto c = uint32_t(uint8_t(chars[std::min<size_t>(size_t(i), chars.size() - 1)]));
        const bool letter = c - 'a' < 26u;
        q.probes[i][0] = c;
        q.probes[i][1] = letter && !q.options.caseSensitive ? c - 32 : c;
    }
}

SearchEngine::SearchEngine(Terminal& terminal) : terminal_(terminal) {}
SearchEngine::~SearchEngine() = default;

Buffer& SearchEngine::buffer() const {
    return terminal_.activeBuffer();
}
int SearchEngine::lineCount() const {
    return buffer().lines().count();
}

void SearchEngine::invalidate() {
    entries_.clear();
    textUsed_ = 0;
    cellStore_.clear();
    rowStore_.clear();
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

void SearchEngine::syncStore() {
    // A case-insensitive literal term keeps folded texts, anything else plain
    // ones; the other screen has its own rows.
    const bool folded = !query_->options.regex && !query_->options.caseSensitive;
    if (storeAlternate_ != terminal_.isCurrentBufferAlternate() || storeFolded_ != folded ||
        textUsed_ > maxCachedUnits || storeLinesTop_ > buffer().totalLinesTrimmed() ||
        storeCols_ != terminal_.cols) {
        invalidate();
        storeCols_ = terminal_.cols;
        storeLinesTop_ = buffer().totalLinesTrimmed();
        storeAlternate_ = terminal_.isCurrentBufferAlternate();
        storeFolded_ = folded;
    }
    // Rows the ring dropped off its top take their texts with them; the
    // rest keep theirs (each is checked against its rows before use).
    if (const int dropped = buffer().totalLinesTrimmed() - storeLinesTop_; dropped > 0) {
        entries_.erase(entries_.begin(),
                       entries_.begin() + std::min<size_t>(size_t(dropped), entries_.size()));
        storeLinesTop_ = buffer().totalLinesTrimmed();
    }
    entries_.resize(size_t(buffer().lines().count()));
}

bool SearchEngine::isKept(int first) {
    const Entry& entry = entries_[size_t(first)];
    if (entry.textOffset < 0) return false;
    CircularBufferLineList& lines = buffer().lines();
    const int last = first + entry.rowSpan;
    if (last + 1 < lines.count() && lines[last + 1].isWrapped) return false;
    for (int row = first; row <= last; ++row) {
        const BufferLine& line = lines[row];
        const auto& seen = rowStore_[size_t(entry.rowsOffset + row - first)];
        if (seen.first != &line || seen.second != line.generation) return false;
    }
    return true;
}

bool SearchEngine::cannotContainLiteral(int first) {
    CircularBufferLineList& lines = buffer().lines();
    const int cols = terminal_.cols;
    const Query& q = *query_;
    const int last = logicalEnd(first);

    // First pass: does every probe character occur, and is the line plain
    // ASCII?  Only codes are looked at, and no branch is taken per cell.
    ProbeScan scan(q.probes);
    for (int row = first; row <= last; ++row) {
        const BufferLine& bl = lines[row];
        prefetchCells(lines, row + 1);
        scan.add(bl.data(), std::min(bl.count(), cols), row - first);
    }
    const uint32_t seen = scan.seen();
    const uint32_t other = scan.other();
    // Anything but ASCII (wide characters, clusters, letters that fold to
    // ASCII) takes the general path.
    if (other) return false;
    if (q.asciiNeedle.empty()) return true;
    if (seen != 7u) return true;

    // Where the rarest character occurs, the needle can only start a fixed
    // distance before it.  Try those places on their rows; an occurrence
    // that would run over a row edge is left to the second pass.
    if (!scan.overflowed()) {
        const std::string& needle = q.asciiNeedle;
        const int size = int(needle.size());
        const bool folded = !q.options.caseSensitive;
        bool crossesRows = false;
        for (int h = 0; h < scan.hitCount(); ++h) {
            const ProbeScan::Hit& hit = scan.hits()[h];
            const BufferLine& bl = lines[first + hit.row];
            const int length = std::min(bl.count(), cols);
            const int start = hit.col - q.probeOffset;
            if (start < 0 || start + size > length) {
                crossesRows |= last > first;
                continue;
            }
            const CharData* cells = bl.data() + start;
            int k = 0;
            for (; k < size; ++k) {
                if (asciiUnit(uint32_t(cells[k].code), folded) != uint8_t(needle[size_t(k)])) break;
            }
            if (k == size) return false;
        }
        if (!crossesRows) return true;
    }

    // Second pass over the same (now cached) cells: the line's text as
    // ASCII, blanks as spaces.  It keeps the last row's trailing blanks, so
    // it finds at least what the line's own text would.
    const bool folded = !q.options.caseSensitive;
    size_t used = 0;
    for (int row = first; row <= last; ++row) {
        const BufferLine& bl = lines[row];
        const int length = std::min(bl.count(), cols);
        if (asciiScratch_.size() < used + size_t(length)) asciiScratch_.resize((used + size_t(length)) * 2);
        char* out = asciiScratch_.data() + used;
        const CharData* cells = bl.data();
        for (int col = 0; col < length; ++col)
            out[col] = char(asciiUnit(uint32_t(cells[col].code), folded));
        used += size_t(length);
    }
    return std::string_view(asciiScratch_.data(), used).find(q.asciiNeedle) == std::string_view::npos;
}

std::optional<SearchEngine::LineText> SearchEngine::candidateLine(int first) {
    syncStore();
    if (isKept(first)) return keptLine(first);
    if (!query_->options.regex && cannotContainLiteral(first)) return std::nullopt;
    return buildLine(first);
}

SearchEngine::LineText SearchEngine::keptLine(int first) const {
    const Entry& e = entries_[size_t(first)];
    return LineText{first, first + e.rowSpan,
                    std::u16string_view(textStore_.data() + e.textOffset, size_t(e.length)),
                    e.cellsOffset < 0 ? nullptr : cellStore_.data() + e.cellsOffset};
}

SearchEngine::LineText SearchEngine::buildLine(int first) {
    CircularBufferLineList& lines = buffer().lines();
    const bool folded = storeFolded_;
    Entry built;
    const int last = logicalEnd(first);
    built.rowSpan = last - first;
    built.textOffset = int32_t(textUsed_);
    built.rowsOffset = int32_t(rowStore_.size());
    const int cols = terminal_.cols;
    // Cells of the rows, written straight into the store.
    size_t at = textUsed_;
    auto reserve = [&](size_t more) {
        if (at + more > textStore_.size())
            textStore_.resize(std::max(textStore_.size() * 2, at + more + 1024));
    };
    auto put = [&](char32_t c) {
        if (folded) {
            const char32_t f = fold(c);
            if (U16_LENGTH(f) == U16_LENGTH(c)) c = f;
        }
        if (c < 0x10000) {
            textStore_[at++] = char16_t(c);
        } else {
            textStore_[at++] = char16_t(U16_LEAD(c));
            textStore_[at++] = char16_t(U16_TRAIL(c));
        }
    };
    const size_t start = at;
    bool identity = true;
    auto leaveIdentity = [&] {
        identity = false;
        built.cellsOffset = int32_t(cellStore_.size());
        for (size_t i = start; i < at; ++i)
            cellStore_.push_back(int32_t(i - start));
    };
    for (int row = first; row <= last; ++row) {
        const BufferLine& bl = lines[row];
        prefetchCells(lines, row + 1);
        rowStore_.emplace_back(&bl, bl.generation);
        const bool continues = row < last;
        int length = std::min(bl.count(), cols);
        // A wide character that did not fit leaves an empty cell at the edge.
        if (continues && length > 0 && bl[length - 1].code == 0 && bl[length - 1].width <= 1 &&
            lines[row + 1][0].width == 2)
            --length;
        const CharData* cells = bl.data();
        const int base = (row - first) * cols;
        if (identity && at - start != size_t(base)) leaveIdentity();
        reserve(size_t(length) * 2);
        // Where the text ends without the row's trailing empty cells.
        size_t contentEnd = at;
        for (int col = 0; col < length; ++col) {
            const CharData& cell = cells[col];
            const int32_t code = cell.code;
            if (identity && code > 0 && code < 0x80 && cell.width == 1) {
                // The common case: printable ASCII, one cell, one unit.
                textStore_[at++] = char16_t(folded && unsigned(code - 'A') < 26u ? code + 32 : code);
                contentEnd = at;
                continue;
            }
            if (cell.width == 0 && col > 0 && cells[col - 1].width == 2) continue;
            const size_t before = at;
            if (code == 0) {
                reserve(1);
                put(U' ');
            } else if (code >= CharData::firstGraphemeCode) {
                const std::u32string cluster = terminal_.clusterFor(code);
                reserve(cluster.size() * 2 + 1);
                for (char32_t c : cluster)
                    put(c);
                if (cluster.empty()) put(U' ');
            } else {
                reserve(2);
                put(isValidScalar(code) ? char32_t(code) : U' ');
            }
            if (code != 0) contentEnd = at;
            if (identity && (at - before != 1 || cell.width != 1)) {
                // Units written before this cell still stand for their cells.
                const size_t mine = at - before;
                at = before;
                leaveIdentity();
                at = before + mine;
            }
            if (!identity)
                for (size_t i = before; i < at; ++i)
                    cellStore_.push_back(base + col);
        }
        // The last row of a line ends at its last character.
        if (!continues) {
            at = contentEnd;
            if (!identity) cellStore_.resize(size_t(built.cellsOffset) + (at - start));
        }
    }
    built.length = int32_t(at - start);
    textUsed_ = at;
    entries_[size_t(first)] = built;
    return keptLine(first);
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
        if (std::all_of(query_->needle.begin(), query_->needle.end(), [](char16_t u) { return u < 0x80; }))
            query_->asciiNeedle.assign(query_->needle.begin(), query_->needle.end());
        chooseProbes(*query_);
    }
    query_->valid = true;
    return true;
}

bool SearchEngine::isWholeWord(const LineText& line, const Match& match) const {
    const std::u16string_view text = line.text;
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
        // The store holds folded text when the term is case-insensitive.
        const std::u16string_view haystack = line.text.substr(0, size_t(to));
        const size_t at = haystack.find(q.needle, size_t(from));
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
    if (!line.cells) return std::clamp(linear, 0, int(line.text.size()));
    const auto it = std::lower_bound(line.cells, line.cells + line.text.size(), linear);
    return int(it - line.cells);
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

// Starts a search: the status says why when there is nothing to look for.
bool SearchEngine::begin(std::string_view term, const SearchOptions& options) {
    status_ = SearchStatus::notFound;
    if (term.empty()) {
        status_ = SearchStatus::emptyTerm;
        return false;
    }
    if (!prepare(term, options)) {
        status_ = options.regex ? SearchStatus::invalidPattern : SearchStatus::emptyTerm;
        return false;
    }
    return true;
}

std::optional<SearchResult> SearchEngine::searchLine(int row, int col, bool backward) {
    if (row < 0 || row >= lineCount()) return std::nullopt;
    const int first = logicalStart(row);
    const auto candidate = candidateLine(first);
    if (!candidate) return std::nullopt;
    const LineText& line = *candidate;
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
    if (!begin(term, options)) return std::nullopt;
    if (startCol > terminal_.cols || startRow < 0 || startRow >= lineCount()) return std::nullopt;
    return finish(forward({std::max(startCol, 0), startRow}, false, std::nullopt));
}

std::optional<SearchResult>
SearchEngine::findNextWithSelection(std::string_view term, const SearchOptions& options,
                                    const std::optional<std::string>& cachedSearchTerm,
                                    const std::optional<SearchSelection>& previous) {
    if (!begin(term, options)) return std::nullopt;
    Position start{0, 0};
    if (previous) start = cachedSearchTerm && *cachedSearchTerm == term ? previous->end : previous->start;
    return finish(forward(start, true, previous ? std::optional<Position>(previous->start) : std::nullopt));
}

std::optional<SearchResult>
SearchEngine::findPreviousWithSelection(std::string_view term, const SearchOptions& options,
                                        const std::optional<std::string>& cachedSearchTerm,
                                        const std::optional<SearchSelection>& previous) {
    if (!begin(term, options)) return std::nullopt;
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
    if (limit <= 0) {
        status_ = term.empty() ? SearchStatus::emptyTerm : SearchStatus::notFound;
        return all;
    }
    if (!begin(term, options)) return all;
    const int count = lineCount();
    for (int first = 0; first < count && int(all.size()) < limit; first = logicalEnd(first) + 1) {
        const auto candidate = candidateLine(first);
        if (!candidate) continue;
        const LineText& line = *candidate;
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
