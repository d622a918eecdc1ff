#pragma once
// A buffer line's draw data as the view shows it: the engine's row data,
// plus a dashed underline under cells that carry a link.

#include "Grelmark/Render/RowDrawData.h"

namespace grelmark {

class BufferLine;
class Terminal;
class ViewFont;
struct ViewColors;

void buildRowData(ViewFont& font, const ViewColors& colors, const Terminal& terminal, const BufferLine& line,
                  render::RowDrawData& out);

} // namespace grelmark
