/*
 * Builds one row's draw data and its overlays. buildRowData() runs the font's row builder and then
 * adds dashed underlines under linked cells. addSelection() adds the selected span as a background
 * run. highlightDigest() hashes overlay data so that rows with equal overlays can be recognised.
 */
#include "Grelmark/View/RowData.h"

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Core/Selection/SelectionService.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/View/ViewColors.h"
#include "Grelmark/View/ViewFont.h"

#include <cstring>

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
        // Cells already underlined by their style get no dashes, so no line is drawn twice; a link
        // code that tests false means the cell has no link.
        if (!link || has(cells[i].style, CharacterStyle::underline)) {
            i++;
            continue;
        }
        // j extends the run over neighbouring cells with the same link and no underline, so each
        // run is dashed as one piece.
        int j = i + 1;
        while (j < n && terminal.linkOf(cells[j]) == link && !has(cells[j].style, CharacterStyle::underline))
            j++;
        // Dashes of twice the line's thickness, as long again apart, in the text colour.
        const render::Rgba color = colors.palette.foreground;
        const float t = float(std::max(1, m.underlineThickness));
        const float x1 = float(j * m.cellWidth);
        // With thickness 1 and 8 px cells, a 3-cell run from x 0 to 24 gets 2 px dashes at 0, 4,
        // ..., 20. The last dash of any run is cut at x1.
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
    // Rectangular selections use the same column span on every row between the ends. Otherwise the
    // first row starts at s.col, the last row ends at e.col, and middle rows are full. In 80
    // columns, (row 3, col 5) to (row 5, col 2) gives 5..80, 0..80 and 0..2.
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

uint64_t highlightDigest(const render::RowDrawData& highlights) {
    if (highlights.backgrounds.empty() && highlights.decorations.empty()) return 0;
    // FNV-1a over the values that reach the screen.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&](uint64_t value) {
        for (int i = 0; i < 8; i++, value >>= 8) {
            h ^= value & 0xff;
            h *= 1099511628211ull;
        }
    };
    auto color = [](render::Rgba c) {
        return uint64_t(c.r) | uint64_t(c.g) << 8 | uint64_t(c.b) << 16 | uint64_t(c.a) << 24;
    };
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return uint64_t(u);
    };
    for (const render::BackgroundRun& run : highlights.backgrounds) {
        mix(uint64_t(uint32_t(run.column)) | uint64_t(uint32_t(run.columns)) << 32);
        mix(color(run.color));
    }
    // Mixing the count marks where the backgrounds end and the decorations begin.
    mix(highlights.backgrounds.size());
    for (const render::DecorationQuad& d : highlights.decorations) {
        mix(bits(d.x) | bits(d.y) << 32);
        mix(bits(d.width) | bits(d.height) << 32);
        mix(color(d.color) | uint64_t(d.kind) << 32);
    }
    // 0 is kept for rows without highlights, so a hash that happens to be 0 becomes 1.
    return h == 0 ? 1 : h;
}

} // namespace grelmark
