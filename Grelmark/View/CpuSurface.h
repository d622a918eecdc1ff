#pragma once
// The CPU drawing path: the engine's row data blended into a picture of the
// screen in device pixels, which QPainter puts on the widget.  Only the rows
// that changed are drawn again; rows that only moved (scrolling) are copied
// from where they were drawn.

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Render/ScreenPicture.h"
#include "Grelmark/View/TerminalSurface.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace grelmark {

class TerminalView;

class CpuSurface final : public QWidget, public TerminalSurface {
public:
    explicit CpuSurface(TerminalView& view);

    QWidget* widget() override { return this; }
    void rowsChanged(int first, int last) override;
    void everythingChanged() override;
    void highlightsChanged() override;
    uint64_t rowsBuilt() const override { return rowsBuilt_; }
    const char* name() const override { return "cpu"; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What a screen row of picture_ shows: a line (by id) as it was at a
    // generation, in a render mode, drawn in a style version under
    // highlights (a digest of them).  A row with no line (id 0) shows
    // nothing reusable.
    struct DrawnRow {
        uint64_t lineId = 0;
        uint64_t generation = 0;
        uint64_t style = 0;
        uint64_t highlights = 0;
        BufferLine::RenderLineMode mode = BufferLine::RenderLineMode::single;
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
    render::RowDrawData highlights_; // one row's, for its digest
    uint64_t rowsBuilt_ = 0;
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
