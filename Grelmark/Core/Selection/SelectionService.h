#pragma once
// The selection of one terminal view: a start and an end cell (in reading
// order the end is exclusive), chosen by character, word or expression, or
// whole rows, optionally as a rectangle (Alt held when it began).  Positions
// are rows of the active buffer's ring (0 = oldest scrollback row); inside,
// rows are kept counted from the first row the buffer ever held, so the
// selection stays on its text while output pushes rows into the scrollback
// and off its top.

#include "Grelmark/Core/Screen/Position.h"

#include <functional>
#include <optional>
#include <string>

namespace grelmark {

class Terminal;
class Buffer;

class SelectionService {
public:
    enum class SelectionMode : uint8_t { character, word, row };

    explicit SelectionService(Terminal& terminal);

    // Told whenever the selection changes (shown or hidden, moved, extended).
    std::function<void()> onChange;

    bool active() const;
    // Hiding the selection also forgets the Shift-extension pivot.
    void setActive(bool active);
    bool hasSelectionRange() const { return start_ != end_; }
    SelectionMode selectionMode() const { return mode_; }
    bool rectangular() const { return rectangular_; }
    // Alt at the start of a drag: the selection is the rectangle between the
    // two cells.  Rows are inclusive, columns [min, max) like a character run.
    void setRectangular(bool on);

    // Ring rows of the active buffer; clamped into it.
    Position start() const;
    Position end() const;
    // start and end in reading order.
    std::pair<Position, Position> ordered() const;

    // Columns clamp to 0...cols (cols is just past the last cell), rows to the buffer.
    void setSelection(Position start, Position end);
    void startSelection();
    void setSoftStart(Position position);
    void shiftExtend(Position position);
    void dragExtend(Position position);
    void selectAll();
    void selectRow(int row);
    // A double click: the word (letters, digits, `.`, `_`, `-`), the run of
    // spaces or empty cells, or the balanced bracket expression at the cell.
    void selectWordOrExpression(Position position);

    // The selected text: soft-wrapped rows joined, hard row ends as newlines,
    // a wide character or cluster once, trailing blanks of each row trimmed,
    // blank rows at the end dropped.
    std::string getSelectedText() const;
    // The text of [start, end) in reading order (rows of the ring).
    std::string textBetween(Position start, Position end) const;

private:
    struct Anchor {
        Position start;
        Position end;
    };
    Buffer& buffer() const;
    int cols() const;
    int lineCount() const;
    Position toStable(Position p) const;
    Position fromStable(Position p) const;
    Position clamp(Position p) const;
    void changed();
    // Which class of characters a word run is made of at `p`.
    int classAt(Position p) const;
    Position wordBoundary(Position p, bool leftward) const;
    std::optional<Anchor> wordOrExpression(Position p) const;
    std::string rectangleText(Position a, Position b) const;

    Terminal& terminal_;
    bool active_ = false;
    bool alternate_ = false; // which buffer the selection was made on
    bool rectangular_ = false;
    Position start_; // stable rows
    Position end_;
    std::optional<Position> pivot_;
    std::optional<Anchor> wordAnchor_; // stable rows
    SelectionMode mode_ = SelectionMode::character;
};

} // namespace grelmark
