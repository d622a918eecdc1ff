#pragma once
// Puts a picture on the lines of the active buffer: sizes it, scales it
// once to device pixels and attaches one slice per cell row, starting at the
// cursor (or at a given cell), then moves the cursor as the picture asks.

#include "Grelmark/Core/Graphics/LinePicture.h"
#include "Grelmark/Core/Graphics/PictureBox.h"

#include <optional>

namespace grelmark {

class Terminal;

// The cells a picture took.
struct PlacedPicture {
    int col = 0;
    int row = 0; // absolute line of the top row
    int cols = 1;
    int rows = 1;
};

class PictureInserter {
public:
    explicit PictureInserter(Terminal& terminal) : terminal_(terminal) {}

    // The pixel size of a cell: the host's, else 10 x 16.
    static PictureScreen screenOf(Terminal& terminal);

    struct Placement {
        // Pictures start at the cursor and end with it on the line below
        // them (a line feed after each slice, scrolling at the bottom
        // margin); a placement that keeps the cursor starts at `at` and only
        // covers lines that exist.
        bool keepCursor = false;
        int col = 0;
        int row = 0; // absolute, used when keepCursor
        std::optional<KittySliceTag> kitty;
        int pixelOffsetX = 0;
        int pixelOffsetY = 0;
    };

    // `rgba` is width * height * 4 premultiplied bytes.  Nothing when the
    // picture cannot be made (no pixels, over the budget even after the
    // oldest pictures of the scrollback went).
    std::optional<PlacedPicture> insert(const uint8_t* rgba, int width, int height,
                                        const PictureRequest& request, const Placement& placement);

private:
    // Frees pictures from the top of the normal buffer's scrollback until
    // `bytes` fit or the screen is reached.
    bool makeRoom(size_t bytes);
    Terminal& terminal_;
};

} // namespace grelmark
