/*
 * Implements the shelf-packed atlas. `reserve` finds room on the last page, doubling that page up
 * to `maxSize_` before it adds a new one, and returns the rectangle inside a one-pixel border.
 * `write` then copies a glyph's rows into that rectangle and widens the page's dirty rectangle.
 * `takeDirty` hands the written area to the backend and resets it. `beginFrame` is the only place
 * that discards pages. Every page takes its version from one counter.
 */
#include "Grelmark/Render/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

namespace grelmark::render {

namespace {
// Beyond this many pages a frame's glyphs are dropped rather than packed:
// something is feeding the atlas garbage.
constexpr size_t hardPageLimit = 64;
} // namespace

// Members initialise in declaration order, so `maxSize_` is compared with the already raised
// `initialSize_`: maxSize 100 with initialSize 1024 gives `maxSize_` 1024. A page exists from the
// start, so `pages_.back()` in `reserve` always has a page.
GlyphAtlas::GlyphAtlas(AtlasKind kind, int initialSize, int maxSize, int maxPages)
    : kind_(kind), initialSize_(std::max(initialSize, 256)), maxSize_(std::max(maxSize, initialSize_)),
      maxPages_(std::max(maxPages, 1)) {
    addPage();
}

void GlyphAtlas::setMaxSize(int maxSize) {
    // The last page's current side is part of the floor, so `maxSize_` never drops below a page
    // that already exists: lowering to 1024 while the last page is 2048 keeps 2048.
    maxSize_ = std::max({maxSize, 256, pages_.empty() ? 256 : pages_.back().size});
    initialSize_ = std::min(initialSize_, maxSize_);
}

void GlyphAtlas::addPage() {
    AtlasPage page;
    page.size = initialSize_;
    // Zero-filled, which is what keeps the borders around each glyph empty.
    page.pixels.assign(size_t(page.size) * size_t(page.size) * size_t(bytesPerPixel()), 0);
    page.version = nextVersion_++;
    // The whole page is dirty so that the backend fills the new texture completely.
    page.dirty = {0, 0, page.size, page.size};
    pages_.push_back(std::move(page));
}

// Next-fit shelves. Each rectangle goes right of the previous one, and a new shelf starts below
// the tallest item of the current one. Earlier shelves are never revisited. For example, on a 256
// page with `nextX` 250, a 10-wide glyph wraps to x 0 and moves down by `rowHeight`.
bool GlyphAtlas::reserveOn(AtlasPage& page, int w, int h, int& x, int& y) {
    if (w > page.size || h > page.size) return false;
    if (page.nextX + w > page.size) {
        page.nextX = 0;
        page.nextY += page.rowHeight;
        page.rowHeight = 0;
    }
    // If a wrap happened above, the cursor stays on the new shelf even when this fails; `grow`
    // keeps the cursor, so packing resumes there.
    if (page.nextY + h > page.size) return false;
    x = page.nextX;
    y = page.nextY;
    page.nextX += w;
    page.rowHeight = std::max(page.rowHeight, h);
    return true;
}

// Rows are copied one by one because the stride changes. Old content stays at the top-left, so
// existing regions keep their coordinates.
void GlyphAtlas::grow(AtlasPage& page, int newSize) {
    const size_t bpp = size_t(bytesPerPixel());
    std::vector<uint8_t> pixels(size_t(newSize) * size_t(newSize) * bpp, 0);
    const size_t oldStride = size_t(page.size) * bpp;
    for (int row = 0; row < page.size; ++row)
        std::memcpy(pixels.data() + size_t(row) * size_t(newSize) * bpp,
                    page.pixels.data() + size_t(row) * oldStride, oldStride);
    page.pixels = std::move(pixels);
    page.size = newSize;
    page.version = nextVersion_++;
    page.dirty = {0, 0, newSize, newSize};
}

std::optional<AtlasRegion> GlyphAtlas::reserve(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // A one-pixel border on every side: a 10x12 glyph takes 12x14.
    const int w = width + 2, h = height + 2;
    if (w > maxSize_ || h > maxSize_) return std::nullopt;
    int x = 0, y = 0;
    for (;;) {
        AtlasPage& page = pages_.back();
        if (reserveOn(page, w, h, x, y)) break;
        // Grow the last page while it may; the packer's cursor is kept, so
        // the shelves continue below the old ones.
        if (page.size < maxSize_) {
            int target = page.size;
            // Doubles until the page holds both the width and the bottom of the next shelf. With
            // size 1024, `nextY` 1000, `rowHeight` 20 and h 30, the bottom is 1050, so the target
            // becomes 2048.
            while (target < maxSize_ && (target < w || target < page.nextY + page.rowHeight + h))
                target *= 2;
            grow(page, std::min(target, maxSize_));
            continue;
        }
        if (pages_.size() >= hardPageLimit) return std::nullopt;
        addPage();
    }
    // Only the last page is ever packed, so its index is the page. The offset by one skips the
    // border.
    return AtlasRegion{uint16_t(pages_.size() - 1), uint16_t(x + 1), uint16_t(y + 1), uint16_t(width),
                       uint16_t(height)};
}

void GlyphAtlas::write(const AtlasRegion& region, const uint8_t* pixels, size_t strideBytes) {
    if (region.page >= pages_.size() || !pixels) return;
    AtlasPage& page = pages_[region.page];
    if (region.x + region.width > page.size || region.y + region.height > page.size) return;
    const size_t bpp = size_t(bytesPerPixel());
    const size_t rowBytes = size_t(region.width) * bpp;
    for (int row = 0; row < region.height; ++row)
        std::memcpy(page.pixels.data() + (size_t(region.y + row) * size_t(page.size) + region.x) * bpp,
                    pixels + size_t(row) * strideBytes, rowBytes);
    AtlasDirtyRect& d = page.dirty;
    const AtlasDirtyRect r{region.x, region.y, region.x + region.width, region.y + region.height};
    // An empty rectangle is replaced, not merged, so the zero rectangle left by `takeDirty` does
    // not pull the union to the origin.
    if (d.empty()) {
        d = r;
    } else {
        d = {std::min(d.x0, r.x0), std::min(d.y0, r.y0), std::max(d.x1, r.x1), std::max(d.y1, r.y1)};
    }
}

bool GlyphAtlas::beginFrame() {
    // Within the budget nothing happens. Over it, all pages go at once and one fresh page of the
    // initial size replaces them.
    if (pages_.size() <= size_t(maxPages_)) return false;
    pages_.clear();
    addPage();
    epoch_++;
    return true;
}

AtlasDirtyRect GlyphAtlas::takeDirty(size_t page) {
    // An unknown page reports an empty rectangle.
    if (page >= pages_.size()) return {};
    AtlasDirtyRect d = pages_[page].dirty;
    pages_[page].dirty = {};
    return d;
}

size_t GlyphAtlas::memoryBytes() const {
    size_t total = 0;
    for (const AtlasPage& page : pages_)
        total += page.pixels.size();
    return total;
}

} // namespace grelmark::render
