#pragma once
// The OpenGL 3.3 core drawing path.

#include "Grelmark/View/TerminalSurface.h"

#include <string>

namespace grelmark {

class TerminalView;

// Asks for OpenGL 3.3 core in every context; call before the application
// object exists.
void requestOpenGlFormat();

// The OpenGL surface for `view`, or nothing when this build or platform has
// none or, for the automatic choice, when OpenGL is a software rasteriser
// (asked once per process); `declined` then says why.  A surface whose
// context fails later asks the view to fall back.
TerminalSurface* makeGlSurface(TerminalView& view, std::string* declined = nullptr);

} // namespace grelmark
