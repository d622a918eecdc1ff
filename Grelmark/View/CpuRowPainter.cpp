/*
 * Paints one terminal row with QPainter in three passes: background fills merged over runs of
 * equal colour, then glyphs, then underline and strikethrough runs. Single-width scalars that the
 * primary font has a glyph for are gathered into glyphs_ and positions_ and drawn as one QGlyphRun
 * per stretch of equal variant and colour. Every other character goes through paintGlyph, which
 * uses the raw font or falls back to QPainter::drawText. paintRow wraps paintCells in a transform
 * for double-width and double-height rows. The run buffers and runVariant_/runColor_ are shared by
 * paintCells and flushRun, so a run must be flushed before its variant or colour changes and at
 * the row's end.
 */
#include "Grelmark/View/CpuRowPainter.h"

#include "Grelmark/Core/Terminal/Terminal.h"

#include <QFontMetricsF>
#include <QGlyphRun>

#include <cmath>
#include <numbers>

namespace grelmark {

// Combines the bold and italic flags into the variant index that ViewFont takes; a cell with
// neither flag gives 0.
int fontVariant(const ViewCell& cell) {
    return (cell.has(ViewCell::bold) ? ViewFont::bold : 0) |
           (cell.has(ViewCell::italic) ? ViewFont::italic : 0);
}

namespace {

QString cellText(const Terminal& terminal, int32_t code) {
    // Codes below CharData::firstGraphemeCode are a single Unicode scalar. Higher codes are keys
    // that the terminal's clusterFor turns back into the scalars of a grapheme cluster.
    if (code < CharData::firstGraphemeCode) {
        const char32_t scalar = char32_t(code);
        return QString::fromUcs4(&scalar, 1);
    }
    const std::u32string cluster = terminal.clusterFor(code);
    return QString::fromUcs4(cluster.data(), qsizetype(cluster.size()));
}

} // namespace

void CpuRowPainter::paintGlyph(QPainter& painter, const Terminal& terminal, const ViewFont& font,
                               int32_t code, int width, int variant, QPointF origin, QColor color) {
    painter.setPen(color);
    if (code < CharData::firstGraphemeCode) {
        // A glyph index of 0 means the primary font has no glyph for this variant. Those
        // characters, like all clusters, take the fallback path below.
        if (quint32 glyph = font.glyph(variant, char32_t(code))) {
            QGlyphRun run;
            run.setRawFont(font.rawFont(variant));
            QPointF position(origin.x(), origin.y() + font.baseline());
            if (width > 1) {
                // A wide character of the primary font sits in the middle of its two cells.
                auto advances = font.rawFont(variant).advancesForGlyphIndexes(QList<quint32>{glyph});
                if (!advances.isEmpty())
                    position.rx() += std::max(0.0, (font.cellWidth() * width - advances[0].x()) / 2);
            }
            run.setRawData(&glyph, &position, 1);
            // The positions in the run are already absolute, so the run is drawn at the painter's
            // origin.
            painter.drawGlyphRun(QPointF(0, 0), run);
            return;
        }
    }
    // Through Qt's fallback fonts, centred in its cells.
    const QString text = cellText(terminal, code);
    painter.setFont(font.font(variant));
    const qreal advance = QFontMetricsF(font.font(variant)).horizontalAdvance(text);
    // A width below 1 still gets one cell's slot.
    const qreal slot = font.cellWidth() * std::max(width, 1);
    const qreal x = origin.x() + std::max(0.0, (slot - advance) / 2);
    // There is a 5% tolerance: with slot 10, an advance of 10.4 is drawn at full size, while an
    // advance of 20 is scaled by 0.5. The scaled text starts at the cell's left edge, not centred.
    if (advance > slot * 1.05) {
        // Too wide for its cells (an emoji in a narrow font): scale it into them.
        painter.save();
        // Translating before scaling keeps the cell's baseline point fixed, so the text shrinks
        // toward it.
        painter.translate(origin.x(), origin.y() + font.baseline());
        const qreal factor = slot / advance;
        painter.scale(factor, factor);
        painter.drawText(QPointF(0, 0), text);
        // Undoes the translate and scale so that later drawing with this painter is unaffected.
        painter.restore();
        return;
    }
    painter.drawText(QPointF(x, origin.y() + font.baseline()), text);
}

void CpuRowPainter::paintUnderline(QPainter& painter, UnderlineStyle style, int x0, int x1, int y,
                                   int thickness, QColor color) {
    // A thickness of 0 or less still draws one-pixel lines.
    const int t = std::max(1, thickness);
    switch (style) {
    case UnderlineStyle::none: return;
    case UnderlineStyle::single: painter.fillRect(x0, y, x1 - x0, t, color); return;
    case UnderlineStyle::double_:
        painter.fillRect(x0, y, x1 - x0, t, color);
        // The second line sits one thickness below the first line's bottom; at t = 1 the lines are
        // at y and y + 2.
        painter.fillRect(x0, y + 2 * t, x1 - x0, t, color);
        return;
    case UnderlineStyle::dotted:
        // Draws a dot of t pixels every 3t pixels. The min cuts the last dot off at x1.
        for (int x = x0; x < x1; x += 3 * t)
            painter.fillRect(x, y, std::min(t, x1 - x), t, color);
        return;
    case UnderlineStyle::dashed:
        // Dashes are 2t long with 2t gaps.
        for (int x = x0; x < x1; x += 4 * t)
            painter.fillRect(x, y, std::min(2 * t, x1 - x), t, color);
        return;
    case UnderlineStyle::curly: {
        // The period is at least 8 px: t = 1 gives 8 and t = 3 gives 12. Each step is t pixels
        // wide and is offset by round(t·sin(phase)), so the wave's amplitude is t.
        const double period = std::max(4.0 * t, 8.0);
        for (int x = x0; x < x1; x += t) {
            const double phase = 2 * std::numbers::pi * (x - x0) / period;
            painter.fillRect(x, y + int(std::lround(t * std::sin(phase))), std::min(t, x1 - x), t, color);
        }
        return;
    }
    }
}

// Draws the gathered glyphs in runVariant_'s raw font and runColor_, then empties both vectors;
// paintCells always pushes to both together, so they stay the same length. An empty run draws
// nothing.
void CpuRowPainter::flushRun(QPainter& painter, const ViewFont& font) {
    if (glyphs_.empty()) return;
    QGlyphRun run;
    run.setRawFont(font.rawFont(runVariant_));
    run.setRawData(glyphs_.data(), positions_.data(), int(glyphs_.size()));
    painter.setPen(QColor::fromRgba(runColor_));
    painter.drawGlyphRun(QPointF(0, 0), run);
    glyphs_.clear();
    positions_.clear();
}

void CpuRowPainter::paintRow(QPainter& painter, const Terminal& terminal, const ViewFont& font,
                             const ViewRow& row, int y, int viewWidth, uint32_t nativeBackground) {
    using Mode = BufferLine::RenderLineMode;
    if (row.mode == Mode::single) {
        paintCells(painter, terminal, font, row, y, viewWidth, nativeBackground);
        return;
    }
    const int h = font.cellHeight();
    painter.save();
    // For doubled rows, the band is first filled with the native background, because the cells are
    // painted at half the view's width and then stretched.
    painter.fillRect(0, y, viewWidth, h, QColor::fromRgba(nativeBackground));
    // Doubled-height content is twice h tall; the clip keeps it out of the neighbouring rows.
    painter.setClipRect(0, y, viewWidth, h);
    if (row.mode == Mode::doubleWidth) {
        painter.scale(2, 1);
    } else {
        // The top half is scaled about the row's top and the bottom half about its bottom edge, so
        // the clip shows the matching half. For example, with y = 40 and h = 20 the bottom half
        // uses pivot 60, mapping 40..60 onto 20..60, and 40..60 stays visible.
        const double pivot = row.mode == Mode::doubledTop ? y : y + h;
        painter.translate(0, pivot);
        painter.scale(2, 2);
        painter.translate(0, -pivot);
    }
    // Half the width in unscaled units, plus one so the doubled width still reaches viewWidth: 801
    // becomes 401, which doubles to 802.
    paintCells(painter, terminal, font, row, y, viewWidth / 2 + 1, nativeBackground);
    painter.restore();
}

void CpuRowPainter::paintCells(QPainter& painter, const Terminal& terminal, const ViewFont& font,
                               const ViewRow& row, int y, int viewWidth, uint32_t nativeBackground) {
    const int cw = font.cellWidth();
    const int h = font.cellHeight();
    const int n = int(row.cells.size());
    const ViewCell* cells = row.cells.data();

    // Backgrounds, in runs of equal colour; the last run meets the right edge.
    for (int i = 0; i < n;) {
        const uint32_t bg = cells[i].bg;
        int j = i + 1;
        while (j < n && cells[j].bg == bg)
            j++;
        int right = j * cw;
        // Only the last run reaches the view's edge. If its colour is the native background, it is
        // stretched to viewWidth; otherwise the gap past the last column gets the native
        // background. For example, 80 cells of 10 px in an 805 px view leave 5 px.
        if (j == n) {
            if (bg == nativeBackground)
                right = std::max(right, viewWidth);
            else if (viewWidth > right)
                painter.fillRect(right, y, viewWidth - right, h, QColor::fromRgba(nativeBackground));
        }
        painter.fillRect(i * cw, y, right - i * cw, h, QColor::fromRgba(bg));
        i = j;
    }

    // Glyphs: runs of the primary font in one call, the rest one by one.
    const qreal baselineY = y + font.baseline();
    glyphs_.clear();
    positions_.clear();
    for (int i = 0; i < n; i++) {
        const ViewCell& cell = cells[i];
        // Cells with code 0 or width 0 draw no glyph; their background is already painted.
        if (cell.code == 0 || cell.width == 0) continue;
        const int variant = fontVariant(cell);
        quint32 glyph = 0;
        // Only single-width scalars join the batched run; wide characters need the centring in
        // paintGlyph.
        if (cell.code < CharData::firstGraphemeCode && cell.width == 1)
            glyph = font.glyph(variant, char32_t(cell.code));
        if (glyph) {
            // A change of variant or colour ends the current run, which is drawn before the new
            // glyph starts another.
            if (!glyphs_.empty() && (variant != runVariant_ || cell.fg != runColor_)) flushRun(painter, font);
            runVariant_ = variant;
            runColor_ = cell.fg;
            glyphs_.push_back(glyph);
            positions_.emplace_back(qreal(i * cw), baselineY);
            continue;
        }
        // Drawn at once, while any pending run is drawn later at its next flush, so batched glyphs
        // land on top of these.
        paintGlyph(painter, terminal, font, cell.code, cell.width, variant, QPointF(i * cw, y),
                   QColor::fromRgba(cell.fg));
    }
    // Draws the row's last run, which no change of variant or colour has flushed.
    flushRun(painter, font);

    // Decorations.
    const int t = font.lineThickness();
    // Clamped so that a line of thickness t never reaches below the row's bottom, y + h - t.
    const int underlineY = std::min(y + font.baseline() + font.underlinePosition(), y + h - t);
    for (int i = 0; i < n;) {
        const ViewCell& cell = cells[i];
        if (cell.underline == UnderlineStyle::none) {
            i++;
            continue;
        }
        int j = i + 1;
        // One paintUnderline call per run of equal style and colour, so dotted, dashed and curly
        // patterns continue across cells.
        while (j < n && cells[j].underline == cell.underline &&
               cells[j].underlineColor == cell.underlineColor)
            j++;
        paintUnderline(painter, cell.underline, i * cw, j * cw, underlineY, t,
                       QColor::fromRgba(cell.underlineColor));
        i = j;
    }
    // strikePosition is measured upward from the baseline.
    const int strikeY = y + font.baseline() - font.strikePosition();
    for (int i = 0; i < n;) {
        if (!cells[i].has(ViewCell::strike)) {
            i++;
            continue;
        }
        int j = i + 1;
        // The strike line takes the text colour, so a change of fg ends the run.
        while (j < n && cells[j].has(ViewCell::strike) && cells[j].fg == cells[i].fg)
            j++;
        painter.fillRect(i * cw, strikeY, (j - i) * cw, t, QColor::fromRgba(cells[i].fg));
        i = j;
    }
}

} // namespace grelmark
