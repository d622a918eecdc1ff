#pragma once
// Read-only helpers that turn cells of the active screen into text for the
// selection, links and search: a wide character once, an interned cluster as
// all its scalars, an empty cell as a space.

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Core/Screen/CharData.h"

#include <string>

namespace grelmark {

class Terminal;

// Appends the UTF-8 text of one cell (a space for an empty cell); nothing for
// the right half of a wide character.
void appendCellText(std::string& out, const Terminal& terminal, const CharData& cell);

// The first scalar of a cell (a cluster's base), 0 for an empty cell.
char32_t cellBase(const Terminal& terminal, const CharData& cell);

// Cells [from, to) of `line` as text; the right halves of wide characters are
// skipped.  With `trimRight`, trailing spaces and empty cells are dropped.
std::string rowText(const Terminal& terminal, const BufferLine& line, int from, int to, bool trimRight);

// The column after the last cell that is neither empty nor a space.
int contentEnd(const BufferLine& line, int cols);

} // namespace grelmark
