/*
 * Works out the box a picture takes, in device pixels, from the requested sides and the screen,
 * then resamples premultiplied RGBA into that box. `box` resolves each side on its own through
 * `side`. When only one side was asked for, it derives the other from the natural aspect ratio. It
 * clamps both sides to 1..maxSide, and when both sides were asked for with the ratio kept, it fits
 * a centred fill rectangle inside the box. `scale` takes that box and writes only inside its fill
 * rectangle. It copies rows when nothing changes size, interpolates when both axes grow, and
 * averages source rectangles otherwise.
 */
#include "Grelmark/Core/Graphics/PictureBox.h"

#include <algorithm>
#include <cmath>

namespace grelmark {

namespace {

// `n` is clamped to 0..maxSide first. Cells multiply by the cell's pixel size. Percent is a share
// of the whole screen span, capped at 1000%: 50% with cellWidth 10 and 80 cols gives 0.5 * 10 * 80
// = 400. Automatic keeps the natural size.
double side(ImageSizeRequest request, double natural, int cell, int screenCells) {
    const double n = std::clamp(request.value, 0, PictureSizing::maxSide);
    switch (request.kind) {
    case ImageSizeRequest::Kind::cells: return n * cell;
    case ImageSizeRequest::Kind::pixels: return n;
    case ImageSizeRequest::Kind::percent: return std::min(n, 1000.0) / 100 * double(cell) * screenCells;
    case ImageSizeRequest::Kind::automatic: break;
    }
    return natural;
}

// The negated test also catches NaN, not only values below 1. Either way the side becomes 1, and
// larger values round to the nearest pixel before the maxSide cap.
int clampSide(double v) {
    if (!(v >= 1)) return 1;
    return int(std::min(std::lround(v), long(PictureSizing::maxSide)));
}

} // namespace

PictureBox PictureSizing::box(int naturalWidth, int naturalHeight, const PictureRequest& request,
                              const PictureScreen& screen) {
    // Natural sides of at least 1 keep the ratio divisions below from dividing by zero.
    const double w0 = std::max(naturalWidth, 1), h0 = std::max(naturalHeight, 1);
    // A request of 0 means "as it is", like auto.
    ImageSizeRequest wr = request.width, hr = request.height;
    if (wr.value <= 0) wr = ImageSizeRequest::automatic();
    if (hr.value <= 0) hr = ImageSizeRequest::automatic();
    double w = side(wr, w0, screen.cellWidth, screen.cols);
    double h = side(hr, h0, screen.cellHeight, screen.rows);
    const bool autoW = wr.kind == ImageSizeRequest::Kind::automatic;
    const bool autoH = hr.kind == ImageSizeRequest::Kind::automatic;
    PictureBox b;
    // One side given and the other automatic. With a natural size of 200x100 and a width of 40
    // cells at cellWidth 10, w = 400 and h = 400 * 100 / 200 = 200.
    if (request.preserveAspectRatio && !autoW && autoH) h = w * h0 / w0;
    if (request.preserveAspectRatio && autoW && !autoH) w = h * w0 / h0;
    b.width = clampSide(w);
    b.height = clampSide(h);
    b.fillWidth = b.width;
    b.fillHeight = b.height;
    // Both sides given with the ratio kept: k is the smaller scale, so the picture fits. For a
    // 400x400 box and a natural size of 200x100, k = min(2, 4) = 2, the fill is 400x200, fillY =
    // 100 and fillX = 0.
    if (request.preserveAspectRatio && !autoW && !autoH) {
        const double k = std::min(b.width / w0, b.height / h0);
        b.fillWidth = clampSide(w0 * k);
        b.fillHeight = clampSide(h0 * k);
        // Keeps the fill rectangle inside the box, which `scale` relies on so that it never writes
        // past a row.
        b.fillWidth = std::min(b.fillWidth, b.width);
        b.fillHeight = std::min(b.fillHeight, b.height);
        // Integer halving puts an odd leftover pixel on the right or bottom side.
        b.fillX = (b.width - b.fillWidth) / 2;
        b.fillY = (b.height - b.fillHeight) / 2;
    }
    return b;
}

std::vector<uint8_t> PictureSizing::scale(const uint8_t* rgba, int width, int height, const PictureBox& box) {
    // The zero-filled canvas leaves everything outside the fill rectangle transparent in
    // premultiplied terms.
    std::vector<uint8_t> out(size_t(box.width) * size_t(box.height) * 4, 0);
    const int fw = box.fillWidth, fh = box.fillHeight;
    auto at = [&](int x, int y) { return rgba + (size_t(y) * size_t(width) + size_t(x)) * 4; };
    // Same size: each source row is copied straight to its offset inside the fill rectangle.
    if (fw == width && fh == height) {
        for (int y = 0; y < fh; ++y)
            std::copy(at(0, y), at(0, y) + size_t(width) * 4,
                      out.data() + (size_t(box.fillY + y) * size_t(box.width) + size_t(box.fillX)) * 4);
        return out;
    }
    // Each target pixel averages the source rectangle it covers (at least one
    // source pixel, so growing samples the nearest one along that axis and
    // interpolates between neighbours).
    const double sx = double(width) / fw, sy = double(height) / fh;
    for (int y = 0; y < fh; ++y) {
        const double top = y * sy, bottom = (y + 1) * sy;
        uint8_t* row = out.data() + (size_t(box.fillY + y) * size_t(box.width) + size_t(box.fillX)) * 4;
        for (int x = 0; x < fw; ++x) {
            const double left = x * sx, right = (x + 1) * sx;
            // Bilinear filtering applies only when neither axis shrinks. If one axis grows and the
            // other shrinks, the averaging path below handles it.
            if (sx <= 1 && sy <= 1) {
                // Growing: bilinear between the four nearest source pixels.
                const double cx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(width - 1));
                const double cy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(height - 1));
                const int x0 = int(cx), y0 = int(cy);
                // The neighbour is clamped to the last column or row, so edge pixels never read
                // out of bounds.
                const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
                const double fx = cx - x0, fy = cy - y0;
                for (int c = 0; c < 4; ++c) {
                    const double v = (at(x0, y0)[c] * (1 - fx) + at(x1, y0)[c] * fx) * (1 - fy) +
                                     (at(x0, y1)[c] * (1 - fx) + at(x1, y1)[c] * fx) * fy;
                    row[size_t(x) * 4 + size_t(c)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
                }
                continue;
            }
            // Source span [xa, xb) runs from floor(left) to ceil(right), with at least one pixel
            // and never past the edge. Partly covered pixels count in full. Shrinking 10 to 4
            // gives sx = 2.5, so x = 1 covers 2.5..5 and averages columns 2, 3 and 4.
            const int xa = int(left), xb = std::min(width, std::max(xa + 1, int(std::ceil(right))));
            const int ya = int(top), yb = std::min(height, std::max(ya + 1, int(std::ceil(bottom))));
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int yy = ya; yy < yb; ++yy)
                for (int xx = xa; xx < xb; ++xx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += at(xx, yy)[c];
            // At least 1, because xa is always below width and xb is at least xa + 1.
            const uint64_t n = uint64_t(xb - xa) * uint64_t(yb - ya);
            for (int c = 0; c < 4; ++c)
                row[size_t(x) * 4 + size_t(c)] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

} // namespace grelmark
