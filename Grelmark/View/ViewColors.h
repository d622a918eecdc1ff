#pragma once
// The colours a frame is drawn with, taken from the terminal's palette and
// default colours.  A change of any of them moves the view's style version,
// so that rows cached with the old colours are never shown again.

#include "Grelmark/Render/RowBuilder.h"

namespace grelmark {

class Terminal;

struct ViewColors {
    render::RenderPalette palette;

    // Reads the terminal's colours; returns whether anything changed.
    bool update(const Terminal& terminal);

    uint32_t background() const { return argb(palette.background); }
    uint32_t foreground() const { return argb(palette.foreground); }
    static uint32_t argb(render::Rgba c) {
        return (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    }
};

} // namespace grelmark
