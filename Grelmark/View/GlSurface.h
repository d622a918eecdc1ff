#pragma once
// The OpenGL 3.3 core drawing path.

#include "Grelmark/View/TerminalSurface.h"

namespace grelmark {

class TerminalView;

// Asks for OpenGL 3.3 core in every context; call before the application
// object exists.
void requestOpenGlFormat();

// The OpenGL surface for `view`, or nothing when this build or platform has
// none.  A surface whose context fails later asks the view to fall back.
TerminalSurface* makeGlSurface(TerminalView& view);

} // namespace grelmark
