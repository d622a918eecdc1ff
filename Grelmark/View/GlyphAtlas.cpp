/*
 * Caches terminal glyphs in one square premultiplied RGBA image: each distinct character, width
 * and variant is painted once with CpuRowPainter into a scratch image at the device scale, trimmed
 * to its inked columns and packed left to right on shelves. slot returns where the glyph sits, how
 * far its ink starts from the cell's left edge and whether it has colour, remembering empty glyphs
 * too. reset clears the cache and marks the whole image for upload, while dirtyTop_ and
 * dirtyBottom_ widen over the rows written since.
 */
#include "Grelmark/View/GlyphAtlas.h"

#include "Grelmark/View/CpuRowPainter.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace grelmark {

void GlyphAtlas::reset(const ViewFont* font, double scale) {
    font_ = font;
    scale_ = scale;
    if (image_.isNull()) image_ = QImage(size, size, QImage::Format_RGBA8888_Premultiplied);
    image_.fill(Qt::transparent);
    slots_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    full_ = false;
    dirtyTop_ = 0;
    dirtyBottom_ = size;
}

std::optional<GlyphAtlas::Slot> GlyphAtlas::slot(const Terminal& terminal, int32_t code, int width,
                                                 int variant) {
    // Code from bit 8 up, width in bits 2–3 and variant in bits 0–1: code 0x41, width 1, variant 0
    // gives 0x4104; widths or variants above 3 share keys.
    const uint64_t key = (uint64_t(uint32_t(code)) << 8) | (uint64_t(width & 3) << 2) | uint64_t(variant & 3);
    if (auto it = slots_.find(key); it != slots_.end()) return it->second;
    if (!font_ || full_) return std::nullopt;
    if (slots_.size() >= 65536) {
        // Bounded: a flood of distinct characters starts the atlas over.
        full_ = true;
        return std::nullopt;
    }

    // Room around the cell for glyphs that overhang it (italics, wide emoji).
    const int cw = font_->cellWidth();
    // Half a cell of margin on each side: with cell width 9 at scale 2, a one-cell glyph gets 19
    // logical and 38 device columns.
    const int margin = (cw + 1) / 2;
    const int logicalW = cw * std::max(width, 1) + 2 * margin;
    const int logicalH = font_->cellHeight();
    const int w = int(std::ceil(logicalW * scale_));
    const int h = int(std::ceil(logicalH * scale_));
    // The scratch image only grows, and is recreated when the scale changes.
    if (scratch_.width() < w || scratch_.height() < h || scratch_.devicePixelRatio() != scale_) {
        scratch_ = QImage(std::max(w, scratch_.width()), std::max(h, scratch_.height()),
                          QImage::Format_RGBA8888_Premultiplied);
        scratch_.setDevicePixelRatio(scale_);
    }
    scratch_.fill(Qt::transparent);
    {
        QPainter painter(&scratch_);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(0, 0, logicalW, logicalH);
        CpuRowPainter::paintGlyph(painter, terminal, *font_, code, width, variant, QPointF(margin, 0),
                                  Qt::white);
    }
    // Trim to the inked columns; find out whether the glyph has colour.
    int minX = w, maxX = -1;
    bool colour = false;
    for (int y = 0; y < h; y++) {
        const uchar* line = scratch_.constScanLine(y);
        for (int x = 0; x < w; x++) {
            const uchar* p = line + 4 * x;
            if (p[3] == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            // White painted premultiplied gives equal r, g, b and a; any other pixel marks the
            // glyph as colour.
            if (p[0] != p[3] || p[1] != p[3] || p[2] != p[3]) colour = true;
        }
    }
    if (maxX < 0) {
        // Empty glyphs such as a space are remembered as nothing, so they are never painted again.
        slots_.emplace(key, std::nullopt);
        return std::nullopt;
    }
    const int sw = maxX - minX + 1;
    // A glyph too wide for the rest of the shelf opens a new shelf below the tallest glyph so far,
    // with a one-pixel gap.
    if (shelfX_ + sw > size) {
        shelfY_ += shelfHeight_ + 1;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h > size) {
        full_ = true;
        return std::nullopt;
    }
    for (int y = 0; y < h; y++)
        std::memcpy(image_.scanLine(shelfY_ + y) + 4 * shelfX_, scratch_.constScanLine(y) + 4 * minX,
                    size_t(sw) * 4);
    Slot s;
    s.x = int16_t(shelfX_);
    s.y = int16_t(shelfY_);
    s.w = int16_t(sw);
    s.h = int16_t(h);
    // The device-pixel offset of the ink from the cell's left edge: ink from column 12 with a
    // 10-pixel margin gives 2.
    s.left = int16_t(minX - int(std::lround(margin * scale_)));
    s.colour = colour;
    dirtyTop_ = std::min(dirtyTop_, shelfY_);
    dirtyBottom_ = std::max(dirtyBottom_, shelfY_ + h);
    shelfX_ += sw + 1;
    shelfHeight_ = std::max(shelfHeight_, h);
    slots_.emplace(key, s);
    return s;
}

} // namespace grelmark
