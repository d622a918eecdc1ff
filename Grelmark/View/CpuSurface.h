#pragma once
// The CPU drawing path: the view's rows drawn with QPainter into the
// widget's backing store.  Only the rows that changed are repainted.

#include "Grelmark/View/CpuRowPainter.h"
#include "Grelmark/View/TerminalSurface.h"
#include "Grelmark/View/ViewRow.h"

#include <QWidget>

namespace grelmark {

class TerminalView;
struct CursorState;

class CpuSurface final : public QWidget, public TerminalSurface {
public:
    explicit CpuSurface(TerminalView& view);

    QWidget* widget() override { return this; }
    void rowsChanged(int first, int last) override;
    void everythingChanged() override { update(); }
    const char* name() const override { return "cpu"; }

    // Paints the rows that meet `area` (used for the screen and for pictures).
    void paintArea(QPainter& painter, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalView& view_;
    CpuRowPainter painter_;
    ViewRow row_;
};

// The cursor drawn over its cell(s) with QPainter.
void paintCursor(QPainter& painter, TerminalView& view, const CursorState& cursor, CpuRowPainter& rowPainter,
                 const ViewRow& row);

} // namespace grelmark
