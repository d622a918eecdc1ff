#pragma once
// A buffer line's draw data as the view shows it: the engine's row data,
// plus a dashed underline under cells that carry a link.

#include "Grelmark/Render/RowDrawData.h"

#include <cstdint>

namespace grelmark {

class BufferLine;
class SelectionService;
class Terminal;
class ViewFont;
struct ViewColors;

void buildRowData(ViewFont& font, const ViewColors& colors, const Terminal& terminal, const BufferLine& line,
                  render::RowDrawData& out);

// The selected cells of ring row `ringRow` as backgrounds in `color`, over
// the row's own backgrounds and under its text.
void addSelection(const SelectionService& selection, int ringRow, int cols, render::Rgba color,
                  render::RowDrawData& out);

// A digest of the backgrounds and decorations of `highlights`: rows whose
// highlights have equal digests look the same under them.  0 for none.
uint64_t highlightDigest(const render::RowDrawData& highlights);

} // namespace grelmark
