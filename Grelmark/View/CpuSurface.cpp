#include "Grelmark/View/CpuSurface.h"

#include "Grelmark/View/TerminalView.h"

#include <QPaintEvent>
#include <QPainter>

namespace grelmark {

CpuSurface::CpuSurface(TerminalView& view) : QWidget(&view), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CpuSurface::rowsChanged(int first, int last) {
    const int h = view_.font().cellHeight();
    update(QRect(0, first * h, width(), (last - first + 1) * h));
}

void CpuSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintArea(painter, event->rect());
}

void paintCursor(QPainter& painter, TerminalView& view, const CursorState& cursor, CpuRowPainter&,
                 const ViewRow& row) {
    if (!cursor.visible) return;
    const ViewFont& font = view.font();
    const int cw = font.cellWidth();
    const int h = font.cellHeight();
    const int k = row.mode == BufferLine::RenderLineMode::single ? 1 : 2;
    const QRect cell(cursor.col * cw * k, cursor.row * h, cw * k * cursor.width, h);
    const QColor color = QColor::fromRgba(view.colors().cursor);
    if (!cursor.focused) {
        painter.fillRect(cell.x(), cell.y(), cell.width(), 1, color);
        painter.fillRect(cell.x(), cell.bottom(), cell.width(), 1, color);
        painter.fillRect(cell.x(), cell.y(), 1, cell.height(), color);
        painter.fillRect(cell.right(), cell.y(), 1, cell.height(), color);
        return;
    }
    switch (cursor.style) {
    case CursorStyle::blinkBlock:
    case CursorStyle::steadyBlock: {
        painter.fillRect(cell, color);
        if (cursor.col < int(row.cells.size())) {
            const ViewCell& c = row.cells[size_t(cursor.col)];
            if (c.code != 0 && c.width != 0) {
                painter.save();
                painter.setClipRect(cell);
                CpuRowPainter::paintGlyph(painter, view.terminal(), font, c.code, c.width, fontVariant(c),
                                          QPointF(cell.x(), cell.y()),
                                          QColor::fromRgba(view.colors().background));
                painter.restore();
            }
        }
        return;
    }
    case CursorStyle::blinkUnderline:
    case CursorStyle::steadyUnderline:
        painter.fillRect(cell.x(), cell.bottom() - 1, cell.width(), 2, color);
        return;
    case CursorStyle::blinkBar:
    case CursorStyle::steadyBar: painter.fillRect(cell.x(), cell.y(), 2, cell.height(), color); return;
    }
}

void CpuSurface::paintArea(QPainter& painter, const QRect& area) {
    Terminal& terminal = view_.terminal();
    const ViewFont& font = view_.font();
    const ViewColors& colors = view_.colors();
    const int h = font.cellHeight();
    const auto [cols, rows] = terminal.getDims();
    Buffer& buffer = terminal.activeBuffer();
    auto& lines = buffer.lines();
    const int yDisp = buffer.yDisp();
    const int first = std::max(0, area.top() / h);
    const int last = std::min(rows - 1, area.bottom() / h);
    const QColor background = QColor::fromRgba(colors.background);
    const CursorState cursor = view_.cursorState();
    for (int r = first; r <= last; r++) {
        const int index = yDisp + r;
        if (index < 0 || index >= lines.count()) {
            painter.fillRect(0, r * h, width(), h, background);
            continue;
        }
        buildViewRow(lines[index], cols, colors, row_);
        painter_.paintRow(painter, terminal, font, row_, r * h, width(), colors.background);
        if (cursor.visible && cursor.row == r) paintCursor(painter, view_, cursor, painter_, row_);
    }
    // The strip below the last whole row.
    if (area.bottom() >= rows * h) painter.fillRect(0, rows * h, width(), height() - rows * h, background);
}

} // namespace grelmark
