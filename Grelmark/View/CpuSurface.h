#pragma once
// The CPU drawing path: the engine's row data blended into a picture of the
// screen in device pixels, which QPainter puts on the widget.  Only the rows
// that changed are drawn again.

#include "Grelmark/Render/ScreenPicture.h"
#include "Grelmark/View/TerminalSurface.h"

#include <QWidget>

namespace grelmark {

class TerminalView;

class CpuSurface final : public QWidget, public TerminalSurface {
public:
    explicit CpuSurface(TerminalView& view);

    QWidget* widget() override { return this; }
    void rowsChanged(int first, int last) override;
    void everythingChanged() override;
    const char* name() const override { return "cpu"; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawRows(int first, int last);

    TerminalView& view_;
    render::Picture picture_; // the whole surface, device pixels
    render::Picture strip_;   // one row before it is stretched (double-size lines)
    render::RowDrawData row_;
    render::CursorDrawData cursor_;
    render::RowDrawData cursorRow_;
    // Screen rows whose pixels in picture_ are out of date.
    int dirtyFirst_ = 0;
    int dirtyLast_ = -1;
    bool whole_ = true;
};

} // namespace grelmark
