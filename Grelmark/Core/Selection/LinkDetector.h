#pragma once
// Links under the pointer: explicit ones a program set with OSC 8, and
// implicit ones found by a pattern (URLs of well-known schemes, file paths)
// in the text around the pointer.  An implicit link may run over rows the
// terminal wrapped, and over rows a program broke with a newline at the
// right edge when the text across the break still reads as one link.
//
// The search is bounded: at most about 4 KiB of text around the pointer, a
// time limit on the pattern, a cap on how many rows are joined; the matches
// of a group of rows are kept until one of its rows changes.

#include "Grelmark/Core/Screen/Position.h"

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace grelmark {

class Terminal;
class Buffer;

struct LinkMatch {
    struct RowRange {
        int row = 0;   // ring row of the active buffer
        int start = 0; // first column
        int end = 0;   // one past the last column
        friend bool operator==(const RowRange&, const RowRange&) = default;
    };
    // The link: an OSC 8 target, or the matched text.
    std::string text;
    // The OSC 8 parameters ("id=x:key=value"), empty for implicit links.
    std::string params;
    bool isExplicit = false;
    // The columns it covers on the row asked about.
    int row = 0;
    int start = 0;
    int end = 0;
    // One range per row it covers, in row order.
    std::vector<RowRange> rowRanges;
};

enum class LinkLookupMode : uint8_t { explicitOnly, explicitAndImplicit };

class LinkDetector {
public:
    // The most UTF-16 units of text given to the pattern, centred on the pointer.
    static constexpr int maxTextUnits = 4096;
    // The most rows one side of the pointer that soft wraps or the seam rule join.
    static constexpr int maxJoinedRows = 32;
    // The pattern's limit in its engine's steps (a few milliseconds).
    static constexpr int32_t matchTimeLimit = 5;

    explicit LinkDetector(Terminal& terminal);
    ~LinkDetector();
    LinkDetector(const LinkDetector&) = delete;
    LinkDetector& operator=(const LinkDetector&) = delete;

    // The link at a cell (ring row of the active buffer): explicit first.
    std::optional<LinkMatch> linkAt(Position position,
                                    LinkLookupMode mode = LinkLookupMode::explicitAndImplicit);
    std::optional<LinkMatch> explicitLinkAt(Position position);
    std::optional<LinkMatch> implicitLinkAt(Position position);

    // Whether the pattern compiled (without it there are no implicit links).
    bool hasPattern() const { return pattern_ != nullptr; }
    // Whether the last implicit search ran out of time.
    bool lastSearchTimedOut() const { return timedOut_; }

private:
    struct Group;
    struct Cache;
    Buffer& buffer() const;
    // The rows [first, last] that read as one line around `row`.
    std::pair<int, int> groupAround(int row);
    bool canJoin(int upper, int lower);
    bool seamContainsLink(int upper, int lower, int upperLastCol, int lowerFirstCol);
    bool buildGroup(int first, int last, Position target, Group& group);
    void findMatches(Group& group);

    Terminal& terminal_;
    std::unique_ptr<icu::RegexPattern> pattern_;
    std::unique_ptr<Cache> cache_;
    bool timedOut_ = false;
};

} // namespace grelmark
