/*
 * Puts a picture on buffer lines. `insert` reads the cell size with `screenOf` and sizes the box.
 * It widens the box by the pixel offset and frees scrollback pictures through `makeRoom` until the
 * bytes fit the budget. It then makes one shared LinePicture and attaches one slice per cell row.
 * Those slices go either on fixed absolute lines or at the cursor with a line feed after each, and
 * the returned cells are corrected for lines trimmed meanwhile.
 */
#include "Grelmark/Core/Graphics/PictureInserter.h"

#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>

namespace grelmark {

namespace {

// Cells needed for a pixel length, rounded up and kept within 1..maxSide. For example, 40 px at a
// cell height of 16 needs 3 rows.
int ceilDiv(int64_t a, int64_t b) {
    return int(std::clamp<int64_t>((a + b - 1) / b, 1, PictureSizing::maxSide));
}

} // namespace

PictureScreen PictureInserter::screenOf(Terminal& terminal) {
    PictureScreen screen;
    if (TerminalDelegate* d = terminal.delegate()) {
        // The host's size counts only when both sides are positive, and each side is capped at
        // 4096. Otherwise the 10x16 defaults stay.
        if (auto size = d->cellSizeInPixels(terminal); size && size->first > 0 && size->second > 0) {
            screen.cellWidth = std::min(size->first, 4096);
            screen.cellHeight = std::min(size->second, 4096);
        }
    }
    screen.cols = terminal.cols;
    screen.rows = terminal.rows;
    return screen;
}

// Walks the normal buffer from its oldest line up to the screen top, clearing one line's images at
// a time. It checks the budget after each clear and stops early once the buffer has no images.
// Lines on screen are never touched.
bool PictureInserter::makeRoom(size_t bytes) {
    if (LinePicture::fits(bytes)) return true;
    Buffer& buffer = terminal_.getNormalBuffer();
    const int screenTop = buffer.yBase();
    for (int i = 0; i < screenTop && buffer.hasAnyImages(); ++i) {
        if (const BufferLine* line = buffer.lines().peek(i); line && line->hasImages()) {
            buffer.clearImagesFromLine(i);
            if (LinePicture::fits(bytes)) return true;
        }
    }
    return LinePicture::fits(bytes);
}

std::optional<PlacedPicture> PictureInserter::insert(const uint8_t* rgba, int width, int height,
                                                     const PictureRequest& request,
                                                     const Placement& placement) {
    // A null pointer or an empty side gives nothing.
    if (!rgba || width < 1 || height < 1) return std::nullopt;
    const PictureScreen screen = screenOf(terminal_);
    PictureBox box = PictureSizing::box(width, height, request, screen);
    // Pixel offsets inside the first cell become a transparent margin of the
    // picture, so that every slice is cut and drawn on the cell grid.
    const int offsetX = std::clamp(placement.pixelOffsetX, 0, screen.cellWidth - 1);
    const int offsetY = std::clamp(placement.pixelOffsetY, 0, screen.cellHeight - 1);
    // The margin grows the box and shifts the fill rectangle, so `scale` leaves it transparent.
    box.width += offsetX;
    box.height += offsetY;
    box.fillX += offsetX;
    box.fillY += offsetY;
    // The budget check counts the whole box, margin included.
    const size_t bytes = size_t(box.width) * size_t(box.height) * 4;
    if (!makeRoom(bytes)) {
        terminal_.log("picture dropped: the memory for pictures is spent");
        return std::nullopt;
    }
    auto picture = LinePicture::make(box.width, box.height, PictureSizing::scale(rgba, width, height, box));
    if (!picture) return std::nullopt;

    const int cw = screen.cellWidth, ch = screen.cellHeight;
    // A 25x40 box with 10x16 cells spans 3 columns and 3 rows.
    const int rowsSpan = ceilDiv(box.height, ch);
    const int colsSpan = ceilDiv(box.width, cw);

    Buffer& buffer = terminal_.activeBuffer();
    // A kept cursor uses the given cell, with the column clamped onto the screen. Otherwise the
    // picture starts at the cursor's column and its absolute line yBase + y.
    const int x0 = placement.keepCursor ? std::clamp(placement.col, 0, terminal_.cols - 1) : buffer.x();
    const int top = placement.keepCursor ? placement.row : buffer.yBase() + buffer.y();
    // The tag records where the placement landed and how many cells it spans. Every slice carries
    // the same copy.
    std::optional<KittySliceTag> tag = placement.kitty;
    if (tag) {
        tag->col = x0;
        tag->row = top;
        tag->cols = colsSpan;
        tag->rows = rowsSpan;
    }
    auto sliceAt = [&](int k) {
        ImageSlice s;
        s.picture = picture;
        // Slice k shows picture rows from k * ch, and the last one may be shorter. A 40-row box at
        // ch 16 gives slices of rows 0..15, 16..31 and 32..39.
        s.sourceTop = std::min(k * ch, box.height);
        s.sourceRows = std::min(ch, box.height - s.sourceTop);
        s.col = x0;
        s.cols = colsSpan;
        s.cellWidth = cw;
        s.cellHeight = ch;
        s.kitty = tag;
        return s;
    };

    // Recorded before attaching, because each cmdIndex below can push lines out of the scrollback.
    const int trimmedBefore = buffer.totalLinesTrimmed();
    if (placement.keepCursor) {
        // Lines that do not exist are skipped, both past the end and below index 0, and the cursor
        // does not move.
        for (int k = 0; k < rowsSpan && top + k < buffer.lines().count(); ++k)
            if (top + k >= 0) LineImages::attach(buffer, top + k, sliceAt(k));
    } else {
        // The cursor path attaches a slice at the cursor's line, line-feeds (scrolling at the
        // bottom margin) and restores the column. Each slice and the final cursor therefore sit at
        // the picture's left column.
        for (int k = 0; k < rowsSpan; ++k) {
            LineImages::attach(buffer, buffer.yBase() + buffer.y(), sliceAt(k));
            terminal_.cmdIndex();
            buffer.setX(x0);
        }
    }
    terminal_.updateFullScreen();
    // Lines that fell off the scrollback meanwhile moved every index up.
    return PlacedPicture{x0, top - (buffer.totalLinesTrimmed() - trimmedBefore), colsSpan, rowsSpan};
}

} // namespace grelmark
