#pragma once
// `grelmark replay --png`: the final screen drawn with real fonts through the
// row data the window uses.

#include "Grelmark/Core/Terminal/Terminal.h"

#include <string>
#include <vector>

namespace grelmark::tool {

struct PictureOptions {
    std::string path;                  // the PNG to write; empty: no picture
    std::vector<std::string> families; // --font, in order
    double pointSize = 13;             // --size
};

// Writes the picture; false (with a message on stderr) when it cannot.
bool writeReplayPicture(Terminal& terminal, const PictureOptions& options);

} // namespace grelmark::tool
