/*
 * Draws the replayed terminal's final screen, cursor included, into a PNG. It builds a RowBuilder
 * with the requested font families and point size, and stops early when no usable font is found.
 * It takes the palette from the terminal and draws through render::drawScreen. On success it
 * prints the picture size, cell size and resolved font to stdout; on failure it reports on stderr
 * and returns false.
 */
#include "Grelmark/Tools/ReplayPicture.h"

#include "Grelmark/Render/RowBuilder.h"
#include "Grelmark/Render/ScreenPicture.h"

#include <cstdio>

namespace grelmark::tool {

bool writeReplayPicture(Terminal& terminal, const PictureOptions& options) {
    render::RowBuilderOptions builderOptions;
    builderOptions.font.families = options.families;
    builderOptions.font.pointSize = options.pointSize;
    render::RowBuilder builder(builderOptions);
    if (!builder.fonts().valid()) {
        std::fprintf(stderr, "grelmark replay: no usable font\n");
        return false;
    }
    const render::RenderPalette palette = render::RenderPalette::fromTerminal(terminal);
    const render::Picture picture = render::drawScreen(terminal, builder, palette, true);
    std::string error;
    if (!render::writePng(picture, options.path, error)) {
        std::fprintf(stderr, "grelmark replay: cannot write %s: %s\n", options.path.c_str(), error.c_str());
        return false;
    }
    // The cell size printed comes from the builder's metrics, which follow the resolved font
    // rather than any option.
    std::printf("png=%dx%d cell=%dx%d font=%s\n", picture.width, picture.height, builder.metrics().cellWidth,
                builder.metrics().cellHeight, builder.fonts().resolved().primary.family.c_str());
    return true;
}

} // namespace grelmark::tool
