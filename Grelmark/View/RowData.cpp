#include "Grelmark/View/RowData.h"

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Core/Selection/SelectionService.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/View/ViewColors.h"
#include "Grelmark/View/ViewFont.h"

namespace grelmark {

void buildRowData(ViewFont& font, const ViewColors& colors, const Terminal& terminal, const BufferLine& line,
                  render::RowDrawData& out) {
    render::RowContext context{&colors.palette, &terminal};
    font.builder().buildRow(line, context, out);
    const render::CellMetrics& m = font.metrics();
    const int n = line.count();
    const CharData* cells = line.data();
    for (int i = 0; i < n;) {
        const TinyAtomCode link = terminal.linkOf(cells[i]);
        if (!link || has(cells[i].style, CharacterStyle::underline)) {
            i++;
            continue;
        }
        int j = i + 1;
        while (j < n && terminal.linkOf(cells[j]) == link && !has(cells[j].style, CharacterStyle::underline))
            j++;
        // Dashes of twice the line's thickness, as long again apart, in the text colour.
        const render::Rgba color = colors.palette.foreground;
        const float t = float(std::max(1, m.underlineThickness));
        const float x1 = float(j * m.cellWidth);
        for (float x = float(i * m.cellWidth); x < x1; x += 4 * t)
            out.decorations.push_back(render::DecorationQuad{x, float(m.underlinePosition),
                                                             std::min(2 * t, x1 - x), t, color,
                                                             render::DecorationKind::dashedUnderline});
        i = j;
    }
}

void addSelection(const SelectionService& selection, int ringRow, int cols, render::Rgba color,
                  render::RowDrawData& out) {
    if (!selection.active() || !selection.hasSelectionRange()) return;
    const auto [s, e] = selection.ordered();
    if (ringRow < s.row || ringRow > e.row) return;
    int from = 0, to = cols;
    if (selection.rectangular()) {
        from = std::min(s.col, e.col);
        to = std::max(s.col, e.col);
    } else {
        if (ringRow == s.row) from = s.col;
        if (ringRow == e.row) to = e.col;
    }
    from = std::clamp(from, 0, cols);
    to = std::clamp(to, 0, cols);
    if (to > from) out.backgrounds.push_back(render::BackgroundRun{from, to - from, color});
}

} // namespace grelmark
