/*
 * Builds the render palette from the terminal's palette and default colours, plus the cursor
 * colour when one is set. The stored palette and its version change only when something actually
 * differs.
 */
#include "Grelmark/View/ViewColors.h"

#include "Grelmark/Core/Terminal/Terminal.h"

namespace grelmark {

bool ViewColors::update(const Terminal& terminal) {
    render::RenderPalette next = render::RenderPalette::fromTerminal(terminal);
    if (terminal.cursorColor) {
        const Color& c = *terminal.cursorColor;
        // Keeps the high byte of each channel, so a channel of 0x8000 becomes 0x80; the cursor is
        // always opaque.
        next.cursor = render::Rgba{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8), 255};
    }
    const bool changed = next.ansi != palette.ansi || !(next.foreground == palette.foreground) ||
                         !(next.background == palette.background) || !(next.cursor == palette.cursor);
    if (changed) {
        // Counting up from the stored version, rather than using next's own, keeps the number
        // rising across every real change.
        next.version = palette.version + 1;
        palette = next;
    }
    return changed;
}

} // namespace grelmark
