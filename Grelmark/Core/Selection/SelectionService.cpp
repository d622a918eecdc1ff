/*
 * Holds one terminal's selection as two ends whose rows are counted from the first row the active
 * buffer ever held. Each read converts them back to ring rows and clamps them, so output that
 * scrolls or trims the scrollback does not move the selected text. Every setter records whether
 * the alternate buffer was showing, and active() hides the selection on the other buffer. Double
 * clicks and row selection store an anchor that later drags and Shift-extensions snap around. Text
 * is read out through the ScreenText helpers, either as a run in reading order or as a rectangle.
 */
#include "Grelmark/Core/Selection/SelectionService.h"

#include "Grelmark/Core/Selection/ScreenText.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace grelmark {

namespace {

// Classes of a word run.
constexpr int emptyClass = 0;
constexpr int spaceClass = 1;
constexpr int wordClass = 2;
// otherClass is also the answer for positions outside the buffer, and wordBoundary never extends a
// run of it.
constexpr int otherClass = 3;

bool isWordCharacter(char32_t c) {
    // The punctuation counts as part of a word, so "foo.bar-baz_1" is selected whole by a double
    // click.
    return c == U'.' || c == U'_' || c == U'-' || u_isalnum(UChar32(c));
}

// The farthest a bracket search walks, in rows.
constexpr int maxBracketRows = 1000;

} // namespace

SelectionService::SelectionService(Terminal& terminal) : terminal_(terminal) {}

// The selection always works on whichever buffer is showing; alternate_ records which one it was
// made on.
Buffer& SelectionService::buffer() const {
    return terminal_.activeBuffer();
}
int SelectionService::cols() const {
    return terminal_.cols;
}
int SelectionService::lineCount() const {
    return buffer().lines().count();
}

Position SelectionService::toStable(Position p) const {
    // Example: ring row 5 with 100 rows trimmed so far is stable row 105; after 3 more rows are
    // trimmed, fromStable maps it to ring row 102, which is the same text.
    return {p.col, p.row + buffer().totalLinesTrimmed()};
}

Position SelectionService::fromStable(Position p) const {
    Position ring{p.col, p.row - buffer().totalLinesTrimmed()};
    // Text that scrolled off the top of the scrollback: the selection starts
    // at the oldest row left.
    if (ring.row < 0) ring = {0, 0};
    return ring;
}

Position SelectionService::clamp(Position p) const {
    // Columns may equal cols because an end is exclusive. The max calls keep the ranges valid when
    // the buffer or the width is zero.
    return {std::clamp(p.col, 0, std::max(cols(), 0)), std::clamp(p.row, 0, std::max(lineCount() - 1, 0))};
}

void SelectionService::changed() {
    if (onChange) onChange();
}

bool SelectionService::active() const {
    if (!active_ || alternate_ != terminal_.isCurrentBufferAlternate()) return false;
    // Both ends scrolled off the top: nothing of the selected text is left.
    return end_.row >= buffer().totalLinesTrimmed() || start_.row >= buffer().totalLinesTrimmed();
}

void SelectionService::setActive(bool active) {
    // The state is read before the flags change, so onChange fires only when visibility actually
    // changes.
    const bool was = this->active();
    active_ = active;
    alternate_ = terminal_.isCurrentBufferAlternate();
    if (!active) pivot_.reset();
    if (was != active) changed();
}

void SelectionService::setRectangular(bool on) {
    if (rectangular_ == on) return;
    rectangular_ = on;
    if (active()) changed();
}

Position SelectionService::start() const {
    // Both accessors convert and clamp on every call, so their results shift as rows scroll, while
    // the stored values stay put.
    return clamp(fromStable(start_));
}
Position SelectionService::end() const {
    return clamp(fromStable(end_));
}

std::pair<Position, Position> SelectionService::ordered() const {
    Position a = start(), b = end();
    if (b < a) std::swap(a, b);
    return {a, b};
}

void SelectionService::setSelection(Position start, Position end) {
    // Callers set mode_ and wordAnchor_ before calling this; it never touches them.
    start_ = toStable(clamp(start));
    end_ = toStable(clamp(end));
    active_ = true;
    alternate_ = terminal_.isCurrentBufferAlternate();
    changed();
}

void SelectionService::startSelection() {
    // Collapses onto the existing start: the selection is active but has no range until an extend
    // moves end_.
    end_ = start_;
    mode_ = SelectionMode::character;
    wordAnchor_.reset();
    active_ = true;
    alternate_ = terminal_.isCurrentBufferAlternate();
    changed();
}

void SelectionService::setSoftStart(Position position) {
    start_ = end_ = toStable(clamp(position));
    mode_ = SelectionMode::character;
    wordAnchor_.reset();
    active_ = true;
    alternate_ = terminal_.isCurrentBufferAlternate();
    changed();
}

void SelectionService::selectAll() {
    mode_ = SelectionMode::character;
    wordAnchor_.reset();
    // The end at column cols includes the whole last row.
    setSelection({0, 0}, {cols(), lineCount() - 1});
}

void SelectionService::selectRow(int row) {
    row = std::clamp(row, 0, std::max(lineCount() - 1, 0));
    mode_ = SelectionMode::row;
    // The anchor remembers the clicked row, so dragExtend can keep it selected while spanning to
    // other rows.
    wordAnchor_ = Anchor{toStable({0, row}), toStable({cols(), row})};
    setSelection({0, row}, {cols(), row});
}

int SelectionService::classAt(Position p) const {
    if (p.row < 0 || p.row >= lineCount() || p.col < 0 || p.col >= cols()) return otherClass;
    const BufferLine& line = buffer().lines()[p.row];
    // A line may hold fewer cells than the view is wide; the column is limited to the line's last
    // cell.
    int col = std::min(p.col, line.count() - 1);
    // The right half of a wide character takes the class of its left half.
    if (col > 0 && line[col].width == 0) --col;
    const CharData& cell = line[col];
    // Empty cells form their own class, so a run of them is selected apart from a run of spaces.
    if (cell.code == 0) return emptyClass;
    const char32_t c = cellBase(terminal_, cell);
    if (c == U' ') return spaceClass;
    return isWordCharacter(c) ? wordClass : otherClass;
}

Position SelectionService::wordBoundary(Position p, bool leftward) const {
    // Leftward, the result is the first column of the run; rightward, it is the column just past
    // it. In "foo bar", from column 1 the results are 0 and 3.
    p = clamp(p);
    const int kind = classAt({std::min(p.col, cols() - 1), p.row});
    if (kind == otherClass) return p;
    if (leftward) {
        while (p.col > 0 && classAt({p.col - 1, p.row}) == kind)
            --p.col;
    } else {
        while (p.col < cols() && classAt(p) == kind)
            ++p.col;
    }
    return p;
}

std::optional<SelectionService::Anchor> SelectionService::wordOrExpression(Position p) const {
    // Nothing is found only for an empty buffer or a view with no columns.
    if (lineCount() == 0 || cols() <= 0) return std::nullopt;
    p.col = std::clamp(p.col, 0, cols() - 1);
    p.row = std::clamp(p.row, 0, lineCount() - 1);
    BufferLine& line = buffer().lines()[p.row];
    if (p.col > 0 && line[p.col].width == 0) --p.col;
    const CharData& cell = line[p.col];
    const char32_t c = cell.code == 0 ? 0 : cellBase(terminal_, cell);
    const int kind = classAt(p);
    if (kind != otherClass) {
        Anchor run{p, p};
        run.start = wordBoundary(p, true);
        run.end = wordBoundary(p, false);
        return run;
    }
    auto closerOf = [](char32_t open) -> char32_t {
        return open == U'(' ? U')' : open == U'[' ? U']' : open == U'{' ? U'}' : 0;
    };
    auto openerOf = [](char32_t close) -> char32_t {
        return close == U')' ? U'(' : close == U']' ? U'[' : close == U'}' ? U'{' : 0;
    };
    std::vector<char32_t> stack;
    if (closerOf(c)) {
        // A forward search stops at the lower of the last visible row (never above p.row),
        // maxBracketRows below p, and the buffer's last row.
        const int lastRow = std::min(std::max(buffer().yDisp() + terminal_.rows - 1, p.row),
                                     std::min(lineCount() - 1, p.row + maxBracketRows));
        for (int row = p.row; row <= lastRow; ++row) {
            BufferLine& l = buffer().lines()[row];
            // The stack holds the closers still expected. Every opener pushes its closer, and a
            // closer pops only when it matches the top, so a mismatched closer is skipped. In
            // "(a[b)c])", the ")" after b is skipped and the match is the final ")".
            for (int col = row == p.row ? p.col : 0; col < std::min(l.count(), cols()); ++col) {
                const CharData& x = l[col];
                if (x.code == 0 || x.width == 0) continue;
                const char32_t ch = cellBase(terminal_, x);
                if (char32_t close = closerOf(ch)) {
                    stack.push_back(close);
                } else if (!stack.empty() && ch == stack.back()) {
                    stack.pop_back();
                    if (stack.empty()) return Anchor{p, {col + 1, row}};
                }
            }
        }
        // An unbalanced bracket selects nothing: start and end are the same cell.
        return Anchor{p, p};
    }
    if (openerOf(c)) {
        const int firstRow = std::max(0, p.row - maxBracketRows);
        for (int row = p.row; row >= firstRow; --row) {
            BufferLine& l = buffer().lines()[row];
            // This is the mirror of the forward search: it walks back from the closing bracket,
            // and each earlier row is searched from its last cell within the view.
            for (int col = row == p.row ? p.col : std::min(l.count(), cols()) - 1; col >= 0; --col) {
                const CharData& x = l[col];
                if (x.code == 0 || x.width == 0) continue;
                const char32_t ch = cellBase(terminal_, x);
                if (char32_t open = openerOf(ch)) {
                    stack.push_back(open);
                } else if (!stack.empty() && ch == stack.back()) {
                    stack.pop_back();
                    // The expression runs from the matching opener to just past the clicked
                    // closer.
                    if (stack.empty()) return Anchor{{col, row}, {p.col + 1, p.row}};
                }
            }
        }
        return Anchor{p, p};
    }
    // Any other character: that cell alone (both halves of a wide one).
    return Anchor{p, {p.col + std::max<int>(cell.width, 1), p.row}};
}

void SelectionService::selectWordOrExpression(Position position) {
    const auto found = wordOrExpression(position);
    if (!found) return;
    mode_ = SelectionMode::word;
    // The anchor is kept in stable rows so that later drags still find the word after scrolling.
    wordAnchor_ = Anchor{toStable(found->start), toStable(found->end)};
    setSelection(found->start, found->end);
}

void SelectionService::shiftExtend(Position p) {
    p = clamp(p);
    const Position s = start(), e = end();
    // In word mode the point snaps to the edge of its word, facing away from the start; in row
    // mode it snaps to the start or the end of its row.
    if (mode_ == SelectionMode::word) p = wordBoundary(p, p < s);
    if (mode_ == SelectionMode::row) p = p < s ? Position{0, p.row} : Position{cols(), p.row};
    // If the point crosses to the other side of the start, the old end becomes the new start. The
    // selection then spans from the far edge of what was selected to the point.
    if ((s < e && p < s) || (s > e && p > s)) start_ = end_;
    pivot_ = fromStable(start_);
    end_ = toStable(p);
    active_ = true;
    alternate_ = terminal_.isCurrentBufferAlternate();
    changed();
}

void SelectionService::dragExtend(Position p) {
    p = clamp(p);
    if (mode_ == SelectionMode::word && wordAnchor_) {
        const Position a = fromStable(wordAnchor_->start), b = fromStable(wordAnchor_->end);
        // Dragging before the anchored word keeps the whole word by starting from its end.
        // Dragging past it starts from the word's beginning. Inside it, the selection is just the
        // word.
        if (p < a) {
            start_ = toStable(b);
            end_ = toStable(wordBoundary(p, true));
        } else if (p > b) {
            start_ = toStable(a);
            end_ = toStable(wordBoundary(p, false));
        } else {
            start_ = toStable(a);
            end_ = toStable(b);
        }
    } else if (mode_ == SelectionMode::word) {
        end_ = toStable(wordBoundary(p, p < start()));
    } else if (mode_ == SelectionMode::row && wordAnchor_) {
        const int row = fromStable(wordAnchor_->start).row;
        // Dragging above the anchored row starts from that row's end, so both that row and the
        // current row are fully covered.
        if (p.row < row) {
            start_ = toStable({cols(), row});
            end_ = toStable({0, p.row});
        } else {
            start_ = toStable({0, row});
            end_ = toStable({cols(), p.row});
        }
    } else {
        end_ = toStable(p);
    }
    active_ = true;
    alternate_ = terminal_.isCurrentBufferAlternate();
    changed();
}

std::string SelectionService::getSelectedText() const {
    if (!active()) return {};
    auto [a, b] = ordered();
    if (rectangular_) return rectangleText(a, b);
    return textBetween(a, b);
}

std::string SelectionService::textBetween(Position a, Position b) const {
    // Each row contributes cells up to its trimmed length. When the next row is a soft-wrap
    // continuation, the row is not right-trimmed, so spaces at the wrap point survive the join. A
    // newline goes only before a row that starts a new logical line.
    if (b < a) std::swap(a, b);
    if (a == b || lineCount() == 0) return {};
    b.row = std::min(b.row, lineCount() - 1);
    struct Piece {
        std::string text;
        bool newlineBefore;
    };
    std::vector<Piece> pieces;
    for (int row = a.row; row <= b.row; ++row) {
        BufferLine& line = buffer().lines()[row];
        int from = row == a.row ? a.col : 0;
        const int to = std::min(row == b.row ? b.col : cols(), line.getTrimmedLength());
        // Starting on a right half would drop the wide character, so the start moves back to its
        // left half.
        if (from > 0 && from < line.count() && line[from].width == 0) --from;
        const bool continues = row < b.row && row + 1 < lineCount() && buffer().lines()[row + 1].isWrapped;
        std::string text = rowText(terminal_, line, from, to, !continues);
        pieces.push_back({std::move(text), row > a.row && !line.isWrapped});
    }
    // Blank rows count only when text follows them inside the selection.
    while (!pieces.empty() && pieces.back().text.empty())
        pieces.pop_back();
    std::string out;
    for (const Piece& piece : pieces) {
        if (piece.newlineBefore) out += '\n';
        out += piece.text;
    }
    return out;
}

std::string SelectionService::rectangleText(Position a, Position b) const {
    // Every row gets the same columns [left, right) whatever its wrapping, and rows are always
    // joined with newlines.
    const int left = std::min(a.col, b.col), right = std::max(a.col, b.col);
    if (left == right) return {};
    std::vector<std::string> rows;
    for (int row = a.row; row <= std::min(b.row, lineCount() - 1); ++row) {
        BufferLine& line = buffer().lines()[row];
        int from = left;
        if (from > 0 && from < line.count() && line[from].width == 0) --from;
        rows.push_back(rowText(terminal_, line, from, right, true));
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) out += '\n';
        out += rows[i];
    }
    return out;
}

} // namespace grelmark
