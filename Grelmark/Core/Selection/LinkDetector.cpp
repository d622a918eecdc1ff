/*
 * Finds the link under a cell of the active buffer. An explicit link is the run of cells on one
 * row that share the link id under the pointer. Implicit links go through a pipeline: groupAround
 * picks the rows that read as one line, either by soft wraps or by canJoin's seam test, and
 * implicitLinkAt trims them to a text budget. buildGroup then flattens them into UTF-16 text with
 * one cell reference per unit, and findMatches runs the pattern and maps each match back to
 * per-row column ranges. Groups and seam answers are cached by each row's address and generation,
 * so unchanged rows are not read again.
 */
#include "Grelmark/Core/Selection/LinkDetector.h"

#include "Grelmark/Core/Selection/ScreenText.h"
#include "Grelmark/Core/Strings/OscPayloads.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace grelmark {

namespace {

// URLs of the listed schemes (an IPv6 host, or URL characters with an
// optional bracketed tail, never ending in ',' or '.'), and file paths that
// start with ./, ../, ~/, $VAR/, a dot folder or /, or relative paths that
// hold a / and a dot.  A path may take single spaces when more path follows.
constexpr std::u16string_view linkPattern =
    uR"re((?:https?://|mailto:|ftp://|file:|ssh:|git://|ssh://|tel:|magnet:|ipfs://|ipns://|gemini://|gopher://|news:)(?:(?:\[[:0-9a-fA-F]+(?:[:0-9a-fA-F]*)+\](?::[0-9]+)?)|[\w\-.~:/?#@!$&*+,;=%]+(?:[\(\[]\w*[\)\]])?)+(?<![,.])|(?:\.\.\/|\.\/|(?<!\w)~\/|(?:[\w][\w\-.]*\/)*(?<!\w)\$[A-Za-z_]\w*\/|\.[\w][\w\-.]*\/|(?<![\w~\/])\/(?!\/))(?:(?=[\w\-.~:\/?#@!$&*+;=%]*\.)[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)[\w\-.~:\/?#@!$&*+;=%]*[\/.])*(?<!:)(?: +(?= *$))?|(?![\w\-.~:\/?#@!$&*+;=%]*\.)[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)[\w\-.~:\/?#@!$&*+;=%]+)*(?<!:)(?: +(?= *$))?)|(?=[\w\-.~:\/?#@!$&*+;=%]*\.)(?<!\w)[\w][\w\-.]*\/[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)[\w\-.~:\/?#@!$&*+;=%]*[\/.])*(?<!:)(?: +(?= *$))?)re";

// Characters that may end a row and start the next inside one link.
constexpr std::string_view continuationCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&*+,;=%()";

// Cells on each side of a seam that the seam test reads.
constexpr int seamCells = 96;

// An empty cell (code 0) counts as blank, like a space or a tab.
bool isBlank(const CharData& cell) {
    return cell.code == 0 || cell.code == ' ' || cell.code == '\t';
}

// Only ASCII characters from the list qualify, so a row ending in a non-ASCII character never
// joins a seam.
bool isContinuationCharacter(const CharData& cell) {
    return cell.code > 0 && cell.code < 0x80 &&
           continuationCharacters.find(char(cell.code)) != std::string_view::npos;
}

// The column after the last non-empty cell (spaces count as content).
int contentLength(const BufferLine& line, int cols) {
    // Scans back from the last stored cell, adding a wide character's width so its right half is
    // included. The result is capped at cols: a width-2 character at column 78 of 80 gives 80.
    for (int col = std::min(line.count(), cols) - 1; col >= 0; --col)
        if (line[col].code != 0) return std::min(col + std::max<int>(line[col].width, 1), cols);
    return 0;
}

struct CellRef {
    int row;
    int col;
    int width;
};

void appendCell(icu::UnicodeString& text, std::vector<CellRef>* refs, const Terminal& terminal,
                const CharData& cell, int row, int col) {
    // Pushes one CellRef per UTF-16 unit appended. A character outside the BMP therefore gets two
    // refs to the same cell, which keeps text indexes aligned with refs.
    auto add = [&](char32_t c) {
        const int before = text.length();
        text.append(UChar32(c));
        if (refs)
            for (int i = before; i < text.length(); ++i)
                refs->push_back({row, col, std::max<int>(cell.width, 1)});
    };
    if (cell.code == 0) {
        // An empty cell reads as a space, so a gap in the row still separates the words on either
        // side.
        add(U' ');
    } else if (cell.code >= CharData::firstGraphemeCode) {
        const std::u32string cluster = terminal.clusterFor(cell.code);
        // A cluster code with no stored text still yields a space, so the cell keeps its place in
        // the text.
        if (cluster.empty()) add(U' ');
        for (char32_t c : cluster)
            add(c);
    } else {
        add(char32_t(cell.code));
    }
}

// start and end are UTF-16 indexes, with end exclusive.
std::string toUtf8(const icu::UnicodeString& text, int start, int end) {
    std::string out;
    text.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

} // namespace

struct LinkDetector::Group {
    icu::UnicodeString text;
    std::vector<CellRef> refs; // one per UTF-16 unit of text
    std::vector<LinkMatch> matches;
};

struct LinkDetector::Cache {
    bool valid = false;
    bool alternate = false;
    // The totalLinesTrimmed value when the group was built; a change means ring rows now hold
    // other lines.
    int linesTop = 0;
    int first = 0;
    int last = 0;
    // One entry per row of [first, last]: the line's address and generation as seen when the group
    // was built.
    std::vector<std::pair<const BufferLine*, uint64_t>> lines;
    Group group;
    // Seam answers by the two rows' identity and generation.
    struct SeamKey {
        const BufferLine* upper;
        uint64_t upperGeneration;
        const BufferLine* lower;
        uint64_t lowerGeneration;
        bool operator==(const SeamKey&) const = default;
    };
    struct SeamHash {
        size_t operator()(const SeamKey& k) const {
            // Mixes both addresses and generations; equality still compares every field, so a
            // collision only costs a probe.
            return std::hash<const void*>{}(k.upper) ^ (k.upperGeneration * 0x9E3779B97F4A7C15ull) ^
                   (std::hash<const void*>{}(k.lower) << 1) ^ k.lowerGeneration;
        }
    };
    std::unordered_map<SeamKey, bool, SeamHash> seams;
};

LinkDetector::LinkDetector(Terminal& terminal) : terminal_(terminal), cache_(std::make_unique<Cache>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // This UnicodeString constructor aliases the constant read-only instead of copying it.
    const icu::UnicodeString source(false, linkPattern.data(), int32_t(linkPattern.size()));
    pattern_.reset(icu::RegexPattern::compile(source, 0, parseError, status));
    // On a compile failure pattern_ stays null, which canJoin and implicitLinkAt check before use.
    if (U_FAILURE(status)) pattern_.reset();
}

LinkDetector::~LinkDetector() = default;

Buffer& LinkDetector::buffer() const {
    return terminal_.activeBuffer();
}

std::optional<LinkMatch> LinkDetector::linkAt(Position position, LinkLookupMode mode) {
    if (auto found = explicitLinkAt(position)) return found;
    if (mode == LinkLookupMode::explicitOnly) return std::nullopt;
    return implicitLinkAt(position);
}

std::optional<LinkMatch> LinkDetector::explicitLinkAt(Position p) {
    CircularBufferLineList& lines = buffer().lines();
    if (p.row < 0 || p.row >= lines.count()) return std::nullopt;
    BufferLine& line = lines[p.row];
    const int limit = std::min(line.count(), terminal_.cols);
    if (limit <= 0) return std::nullopt;
    // The right half of a wide character belongs to its left half's link.
    auto idAt = [&](int col) -> TinyAtomCode {
        const CharData& cell = line[col];
        if (const TinyAtomCode link = terminal_.linkOf(cell)) return link;
        return cell.width == 0 && col > 0 ? terminal_.linkOf(line[col - 1]) : 0;
    };
    const int col = std::clamp(p.col, 0, limit - 1);
    const TinyAtomCode id = idAt(col);
    if (!id) return std::nullopt;
    int start = col, end = col + 1;
    // Extends left and right while neighbouring cells carry the same id, giving a half-open range
    // on this row only.
    while (start > 0 && idAt(start - 1) == id)
        --start;
    while (end < limit && idAt(end) == id)
        ++end;
    const auto payload = terminal_.hyperlinkTarget(id);
    if (!payload) return std::nullopt;
    const auto uri = parseHyperlinkPayload(*payload);
    if (!uri || uri->empty()) return std::nullopt;
    LinkMatch match;
    match.text = *uri;
    match.params = payload->substr(0, payload->find(';'));
    match.isExplicit = true;
    match.row = p.row;
    match.start = start;
    match.end = end;
    // An explicit link is reported for this row alone, even when the same id continues on other
    // rows.
    match.rowRanges = {{p.row, start, end}};
    return match;
}

bool LinkDetector::seamContainsLink(int upper, int lower, int upperLastCol, int lowerFirstCol) {
    CircularBufferLineList& lines = buffer().lines();
    BufferLine& up = lines[upper];
    BufferLine& down = lines[lower];
    const int cols = terminal_.cols;
    icu::UnicodeString text;
    // Upper text: at most seamCells cells ending at upperLastCol, skipping right halves of wide
    // characters. seam then marks where the lower row's text begins.
    const int e = std::min({upperLastCol + 1, up.count(), cols});
    for (int col = std::max(0, e - seamCells); col < e; ++col)
        if (up[col].width != 0) appendCell(text, nullptr, terminal_, up[col], upper, col);
    const int seam = text.length();
    // Lower text: from its first non-blank cell, for at most seamCells cells, stopping at the
    // row's trimmed length.
    const int downEnd = std::min({lowerFirstCol + seamCells, down.getTrimmedLength(), cols});
    for (int col = lowerFirstCol; col < downEnd; ++col)
        if (down[col].width != 0) appendCell(text, nullptr, terminal_, down[col], lower, col);
    // With no text on one side there is nothing for a match to straddle.
    if (seam == 0 || text.length() == seam) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
    if (U_FAILURE(status)) return false;
    matcher->setTimeLimit(matchTimeLimit, status);
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int s = matcher->start(status), f = matcher->end(status);
        // Only a match that starts above the seam and ends below it joins the rows. A match
        // preceded by '$' is skipped here, just as findMatches skips it.
        if (s < seam && f > seam && (s == 0 || text.charAt(s - 1) != u'$')) return true;
        // Matches arrive in text order, so once one starts below the seam no later match can
        // straddle it.
        if (s >= seam) break;
    }
    // A timeout answers false and is reported through lastSearchTimedOut.
    if (status == U_REGEX_TIME_OUT) timedOut_ = true;
    return false;
}

bool LinkDetector::canJoin(int upper, int lower) {
    if (!pattern_) return false;
    CircularBufferLineList& lines = buffer().lines();
    if (upper < 0 || lower >= lines.count()) return false;
    BufferLine& up = lines[upper];
    BufferLine& down = lines[lower];
    // The key holds both rows' addresses and generations, so a cached answer stops applying once
    // either row's generation changes.
    Cache::SeamKey key{&up, up.generation, &down, down.generation};
    if (auto found = cache_->seams.find(key); found != cache_->seams.end()) return found->second;

    const int cols = terminal_.cols;
    auto answer = [&](bool value) {
        // The whole map is dropped past 4096 entries to bound its size.
        if (cache_->seams.size() > 4096) cache_->seams.clear();
        cache_->seams.emplace(key, value);
        return value;
    };
    // The upper row's last character and the lower row's first one.
    int upperLast = std::min(up.count(), cols) - 1;
    // Skips trailing blanks. A width-0 cell stops the walk, and the next line moves to its wide
    // character's left half.
    while (upperLast >= 0 && (isBlank(up[upperLast]) && up[upperLast].width != 0))
        --upperLast;
    if (upperLast >= 0 && up[upperLast].width == 0) --upperLast;
    int lowerFirst = 0;
    const int lowerLimit = std::min(down.count(), cols);
    while (lowerFirst < lowerLimit && isBlank(down[lowerFirst]))
        ++lowerFirst;
    if (upperLast < 0 || lowerFirst >= lowerLimit) return answer(false);
    // The upper row must end near its right edge. With 80 columns the tolerance is 16, so its last
    // character must sit at column 64 or later; below 10 columns the tolerance is 2.
    const int tolerance = cols < 10 ? 2 : cols / 5;
    if (upperLast < cols - tolerance) return answer(false);
    if (!isContinuationCharacter(up[upperLast]) || !isContinuationCharacter(down[lowerFirst]))
        return answer(false);
    return answer(seamContainsLink(upper, lower, upperLast, lowerFirst));
}

std::pair<int, int> LinkDetector::groupAround(int row) {
    CircularBufferLineList& lines = buffer().lines();
    int first = row, last = row;
    // Soft wraps are tried first: a row with isWrapped continues the one above it. Each side stops
    // maxJoinedRows rows away from row.
    while (first > 0 && row - first < maxJoinedRows && lines[first].isWrapped)
        --first;
    while (last + 1 < lines.count() && last - row < maxJoinedRows && lines[last + 1].isWrapped)
        ++last;
    // When soft wraps joined any rows, the seam rule is not tried.
    if (first != last) return {first, last};
    while (first > 0 && row - first < maxJoinedRows && canJoin(first - 1, first))
        --first;
    while (last + 1 < lines.count() && last - row < maxJoinedRows && canJoin(last, last + 1))
        ++last;
    return {first, last};
}

bool LinkDetector::buildGroup(int first, int last, Position target, Group& group) {
    CircularBufferLineList& lines = buffer().lines();
    const int cols = terminal_.cols;
    group.text.remove();
    group.refs.clear();
    group.matches.clear();
    for (int row = first; row <= last; ++row) {
        BufferLine& line = lines[row];
        const int end = contentLength(line, cols);
        int col = 0;
        // A continuation row loses its indentation (a joined seam, or a wrap).
        if (row > first)
            while (col < end && isBlank(line[col]))
                ++col;
        // A target column outside the kept text makes the build fail. implicitLinkAt passes row
        // -1, which never matches, so there this check never fires.
        if (row == target.row && (target.col < col || target.col >= end)) return false;
        for (; col < end; ++col) {
            const CharData& cell = line[col];
            // Right halves of wide characters add no text; the left half's CellRef carries the
            // full width.
            if (cell.width == 0) continue;
            appendCell(group.text, &group.refs, terminal_, cell, row, col);
        }
    }
    // Fails when every row is empty, so no match is sought.
    return group.text.length() > 0;
}

void LinkDetector::findMatches(Group& group) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(group.text, status));
    if (U_FAILURE(status)) return;
    matcher->setTimeLimit(matchTimeLimit, status);
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int s = matcher->start(status), e = matcher->end(status);
        // An empty match yields no link.
        if (e <= s) continue;
        // A match right after '$' is skipped, as in the seam test.
        if (s > 0 && group.text.charAt(s - 1) == u'$') continue;
        LinkMatch match;
        match.text = toUtf8(group.text, s, e);
        for (int i = s; i < e; ++i) {
            const CellRef& ref = group.refs[size_t(i)];
            // Refs come in row order, so a new range starts whenever the row changes. Within a row
            // the range widens to cover each cell: a wide character at column 10 makes the end 12.
            if (match.rowRanges.empty() || match.rowRanges.back().row != ref.row)
                match.rowRanges.push_back({ref.row, ref.col, ref.col + ref.width});
            LinkMatch::RowRange& range = match.rowRanges.back();
            range.start = std::min(range.start, ref.col);
            range.end = std::max(range.end, ref.col + ref.width);
        }
        group.matches.push_back(std::move(match));
    }
    if (status == U_REGEX_TIME_OUT) timedOut_ = true;
}

std::optional<LinkMatch> LinkDetector::implicitLinkAt(Position p) {
    // Cleared first so lastSearchTimedOut reflects only this lookup.
    timedOut_ = false;
    if (!pattern_) return std::nullopt;
    CircularBufferLineList& lines = buffer().lines();
    if (p.row < 0 || p.row >= lines.count() || terminal_.cols <= 0) return std::nullopt;
    p.col = std::clamp(p.col, 0, terminal_.cols - 1);
    // A pointer on a wide character's right half moves to its left half, which holds the
    // character's text.
    if (p.col > 0 && lines[p.row][p.col].width == 0) --p.col;

    auto [first, last] = groupAround(p.row);
    // Keep about maxTextUnits of text around the pointer: whole rows, taken
    // alternately below and above the pointer's row.
    {
        // The budget counts cells, not UTF-16 units, and the row that crosses zero is still kept.
        // For example, a pointer row of 80 cells leaves 4016 for rows taken in turn below and
        // above.
        int budget = maxTextUnits - contentLength(lines[p.row], terminal_.cols);
        int up = p.row, down = p.row;
        bool grew = true;
        while (grew && budget > 0) {
            grew = false;
            if (down < last && budget > 0) {
                budget -= contentLength(lines[++down], terminal_.cols);
                grew = true;
            }
            if (up > first && budget > 0) {
                budget -= contentLength(lines[--up], terminal_.cols);
                grew = true;
            }
        }
        first = up;
        last = down;
    }

    Cache& cache = *cache_;
    const bool alternate = terminal_.isCurrentBufferAlternate();
    // The cache holds only when the buffer kind, trim count and row span match, and every row
    // keeps its address and generation.
    bool fresh = cache.valid && cache.alternate == alternate &&
                 cache.linesTop == buffer().totalLinesTrimmed() && cache.first == first && cache.last == last;
    for (int row = first; fresh && row <= last; ++row) {
        const BufferLine& line = lines[row];
        const auto& seen = cache.lines[size_t(row - first)];
        fresh = seen.first == &line && seen.second == line.generation;
    }
    if (!fresh) {
        // Marked invalid before rebuilding, so a failed build leaves no stale group behind.
        cache.valid = false;
        if (!buildGroup(first, last, {0, -1}, cache.group)) return std::nullopt;
        findMatches(cache.group);
        cache.alternate = alternate;
        cache.linesTop = buffer().totalLinesTrimmed();
        cache.first = first;
        cache.last = last;
        cache.lines.clear();
        for (int row = first; row <= last; ++row)
            cache.lines.emplace_back(&lines[row], lines[row].generation);
        cache.valid = true;
    }
    // Returns the first match in text order whose range on the pointer's row covers the column.
    // That row's range is copied into row, start and end.
    for (const LinkMatch& candidate : cache.group.matches) {
        for (const LinkMatch::RowRange& range : candidate.rowRanges) {
            if (range.row != p.row || p.col < range.start || p.col >= range.end) continue;
            LinkMatch match = candidate;
            match.row = p.row;
            match.start = range.start;
            match.end = range.end;
            return match;
        }
    }
    return std::nullopt;
}

} // namespace grelmark
