#pragma once
// A glyph atlas: square pages of pixels into which glyph bitmaps are packed
// on shelves, each with a one-pixel empty border so that bilinear sampling
// never reaches a neighbour.  Pages are plain CPU bitmaps; the backend
// uploads what changed (`takeDirty`) and re-creates a texture whenever a
// page's `version` changes (it grew).
//
// The atlas never clears itself while a frame is being built: the last page
// grows up to the largest texture the backend can make, then a new page is
// added.  Only `beginFrame`, between frames, may drop everything when the
// atlas has passed its page budget; it then bumps `epoch`, and whoever cached
// regions must forget them.

#include "Grelmark/Render/RowDrawData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace grelmark::render {

struct AtlasRegion {
    uint16_t page = 0;
    uint16_t x = 0; // the glyph's pixels, inside the border
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

struct AtlasDirtyRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // [x0, x1) x [y0, y1); empty when x0 >= x1
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

struct AtlasPage {
    int size = 0;                // side length in pixels
    std::vector<uint8_t> pixels; // size * size * bytesPerPixel, rows top to bottom
    uint32_t version = 0;        // changes when the page is new or grew (new texture needed)
    AtlasDirtyRect dirty;        // written since the last takeDirty
    // The shelf packer's cursor.
    int nextX = 0;
    int nextY = 0;
    int rowHeight = 0;
};

class GlyphAtlas {
public:
    // `initialSize` and `maxSize` are raised to at least 256; `maxPages`
    // bounds what beginFrame lets the atlas keep across frames.
    explicit GlyphAtlas(AtlasKind kind, int initialSize = 1024, int maxSize = 4096, int maxPages = 4);

    AtlasKind kind() const { return kind_; }
    int bytesPerPixel() const { return kind_ == AtlasKind::grey ? 1 : 4; }
    int maxSize() const { return maxSize_; }
    // The backend's largest texture side; only raises or lowers future growth.
    void setMaxSize(int maxSize);

    // Reserves a width x height rectangle (plus its border).  Fails only for a
    // glyph larger than a page can ever be, or past the hard page limit.
    std::optional<AtlasRegion> reserve(int width, int height);
    // Copies pixels in the atlas's format (1 byte coverage, or 4 bytes of
    // premultiplied RGBA) with the given row stride in bytes.
    void write(const AtlasRegion& region, const uint8_t* pixels, size_t strideBytes);

    // Between frames: drops every page when the atlas holds more than
    // maxPages, returning true (and bumping epoch) when it did.
    bool beginFrame();
    uint64_t epoch() const { return epoch_; }

    const std::vector<AtlasPage>& pages() const { return pages_; }
    // The rectangle of `page` written since the last call, reset to empty.
    AtlasDirtyRect takeDirty(size_t page);
    // Bytes held by all pages.
    size_t memoryBytes() const;

private:
    bool reserveOn(AtlasPage& page, int w, int h, int& x, int& y);
    void grow(AtlasPage& page, int newSize);
    void addPage();

    AtlasKind kind_;
    int initialSize_;
    int maxSize_;
    int maxPages_;
    uint64_t epoch_ = 0;
    uint32_t nextVersion_ = 1; // never reused, even after beginFrame drops the pages
    std::vector<AtlasPage> pages_;
};

} // namespace grelmark::render
