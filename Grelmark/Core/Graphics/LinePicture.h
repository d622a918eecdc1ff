#pragma once
// Pictures shown on buffer lines.  A picture is scaled once, to the device
// pixels it is shown at, and cut into slices one cell row high; each slice
// sits in the `images` of one line, so it scrolls, reflows and leaves with
// that line.  Slices of one picture share its pixels.
//
// Every picture's pixels count against one process-wide budget; a picture
// that would exceed it is not made.

#include "Grelmark/Core/Screen/Buffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace grelmark {

class LinePicture {
public:
    // Bytes of pixels all line pictures of the process may hold together.
    static constexpr size_t budgetBytes = size_t(512) << 20;

    // Takes `rgba` (width * height * 4 bytes, premultiplied, rows top to
    // bottom).  Nothing when the sizes do not match or the budget is spent.
    static std::shared_ptr<const LinePicture> make(int width, int height, std::vector<uint8_t> rgba);
    // Whether a picture of `bytes` would fit the budget now.
    static bool fits(size_t bytes);
    static size_t bytesInUse();

    ~LinePicture();
    LinePicture(const LinePicture&) = delete;
    LinePicture& operator=(const LinePicture&) = delete;

    // Unique for the process's lifetime: drawing code keys textures by it.
    uint64_t id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }

private:
    LinePicture(uint64_t id, int width, int height, std::vector<uint8_t> rgba);
    uint64_t id_;
    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
};

// What a slice of an image-protocol placement carries besides its pixels.
struct KittySliceTag {
    uint32_t imageId = 0;
    uint32_t placementId = 0; // 0: placed without a placement id
    int zIndex = 0;
    int col = 0;
    int row = 0; // absolute line of the placement's top row when it was made
    int cols = 0;
    int rows = 0;
    int pixelOffsetX = 0;
    int pixelOffsetY = 0;
};

// One cell row of a picture.
struct ImageSlice {
    std::shared_ptr<const LinePicture> picture;
    int sourceTop = 0;  // the picture's first pixel row in this slice
    int sourceRows = 0; // rows of the picture shown (at most cellHeight)
    int col = 0;        // the column of the left edge
    int cols = 1;       // columns the picture spans
    // The cell size in device pixels the picture was cut for; drawing at
    // another cell size scales the slice by the ratio.
    int cellWidth = 1;
    int cellHeight = 1;
    std::optional<KittySliceTag> kitty;
};

namespace LineImages {

// The slice an entry of a line's `images` holds; every entry is made by
// `attach` below.
const ImageSlice& sliceOf(const ImageCell& cell);

// Puts `slice` on line `index` of `buffer`.  A picture replaces the pictures
// whose cells it covers completely (a placement of the image protocol only
// earlier slices of the same placement); a line keeps at most maxPerLine
// slices, dropping its oldest.
constexpr size_t maxPerLine = 64;
void attach(Buffer& buffer, int index, ImageSlice slice);

// Removes the slices of line `index` that `match` accepts; true when any went.
bool removeIf(Buffer& buffer, int index, const std::function<bool(const ImageSlice&)>& match);

} // namespace LineImages

} // namespace grelmark
