#pragma once
// Draws rows of cells with QPainter, pinned to the cell grid: backgrounds
// as runs of equal colour, glyphs of the primary font placed at their cell's
// origin in runs, other characters (clusters, fallback fonts) one by one,
// then underlines and strikethrough.  Used by the CPU path for the screen
// and by the GPU path to rasterise its glyphs, so both draw the same shapes.

#include "Grelmark/View/ViewFont.h"
#include "Grelmark/View/ViewRow.h"

#include <QPainter>
#include <QPointF>

#include <vector>

namespace grelmark {

class Terminal;

class CpuRowPainter {
public:
    // `y` is the row's top; `viewWidth` is where the last column's
    // background is extended to.  Rows in a double-size mode are scaled
    // about their top (upper half) or bottom (lower half) edge and clipped
    // to their band.
    void paintRow(QPainter& painter, const Terminal& terminal, const ViewFont& font, const ViewRow& row,
                  int y, int viewWidth, uint32_t nativeBackground);

    // One cell's glyph with its top-left corner at `origin`.
    static void paintGlyph(QPainter& painter, const Terminal& terminal, const ViewFont& font, int32_t code,
                           int width, int variant, QPointF origin, QColor color);

    // A decoration of `style` across [x0, x1) with its top at `y`.
    static void paintUnderline(QPainter& painter, UnderlineStyle style, int x0, int x1, int y, int thickness,
                               QColor color);

private:
    void paintCells(QPainter& painter, const Terminal& terminal, const ViewFont& font, const ViewRow& row,
                    int y, int viewWidth, uint32_t nativeBackground);
    void flushRun(QPainter& painter, const ViewFont& font);

    // The glyph run being gathered (reused between rows).
    std::vector<quint32> glyphs_;
    std::vector<QPointF> positions_;
    int runVariant_ = 0;
    uint32_t runColor_ = 0;
};

int fontVariant(const ViewCell& cell);

} // namespace grelmark
