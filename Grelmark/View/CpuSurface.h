#pragma once
// The CPU drawing path: the engine's row data blended into a picture of the
// screen in device pixels, which QPainter puts on the widget.  Only the rows
// that changed are drawn again; rows that only moved (scrolling) are copied
// from where they were drawn.

#include "Grelmark/Render/ScreenPicture.h"
#include "Grelmark/View/TerminalSurface.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace grelmark {

class BufferLine;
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
    // What a screen row of picture_ shows: a line as it was at a generation,
    // drawn in a style version.  A row with no line shows nothing reusable.
    struct DrawnRow {
        const BufferLine* line = nullptr;
        uint64_t generation = 0;
        uint64_t style = 0;
        friend bool operator==(const DrawnRow&, const DrawnRow&) = default;
    };

    void drawRows(int first, int last);
    void drawRow(int r, const BufferLine& line);
    // Where each of the rows [first, last] can take its pixels from: itself
    // (unchanged), another row (moved), or -1 (drawn again).
    void findSources(int first, int last);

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
    std::vector<DrawnRow> drawn_;    // by screen row
    std::vector<DrawnRow> previous_; // drawn_ before this frame's rows
    std::vector<DrawnRow> wanted_;   // by screen row, this frame
    std::vector<int> source_;        // by screen row, see findSources
    int lastShift_ = 0;              // the last move found, tried first
    std::vector<uint8_t> moved_;     // pixels of rows that move, when moves cross
};

} // namespace grelmark
