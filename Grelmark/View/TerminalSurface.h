#pragma once
// The widget that draws a terminal view's cells: the CPU (QPainter) path or
// the OpenGL path.  The view tells it what changed; the surface reads the
// frame's inputs back from the view when it draws.

#include <QWidget>

#include <cstdint>

namespace grelmark {

class TerminalSurface {
public:
    virtual ~TerminalSurface() = default;
    virtual QWidget* widget() = 0;
    // Screen rows first..last (inclusive) changed.
    virtual void rowsChanged(int first, int last) = 0;
    // Everything changed: colours, font, size or the scroll position.
    virtual void everythingChanged() = 0;
    // The highlights over the text (the selection, find matches, the link
    // under the pointer) changed somewhere on the screen; only the rows
    // whose highlights differ need drawing again.
    virtual void highlightsChanged() = 0;
    // How many rows were built or drawn from their cells so far (rows
    // reused from earlier frames do not count).
    virtual uint64_t rowsBuilt() const = 0;
    virtual const char* name() const = 0;
};

} // namespace grelmark
