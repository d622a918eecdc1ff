// Picture quads of a row: their order around the text and their size when
// the cell differs from the one the picture was cut for.

#include "Grelmark/Core/Graphics/LinePicture.h"
#include "Grelmark/Render/ImageQuads.h"

#include <gtest/gtest.h>

using namespace grelmark;
using namespace grelmark::render;

namespace {

// Builds a three-column slice at column col, cut from rows 20 to 39 of a white 30 x 40 picture for
// 10 x 20 cells; a z value makes it a kitty placement with that z-index, and placementId col + 1
// keeps each placement distinct.
ImageSlice slice(int col, std::optional<int> z) {
    ImageSlice s;
    s.picture = LinePicture::make(30, 40, std::vector<uint8_t>(30 * 40 * 4, 255));
    s.sourceTop = 20;
    s.sourceRows = 20;
    s.col = col;
    s.cols = 3;
    s.cellWidth = 10;
    s.cellHeight = 20;
    if (z) {
        s.kitty = KittySliceTag{};
        s.kitty->imageId = 1;
        s.kitty->placementId = uint32_t(col + 1);
        s.kitty->zIndex = *z;
    }
    return s;
}

} // namespace

// After sort, the negative z-indices come first as belowText in rising order (-3, then -1), then z
// 5 as aboveText, and the untagged picture last.
TEST(ImageQuads, LayersAndZOrderAroundTheText) {
    Buffer buffer(80, 4, 8, 10);
    buffer.fillViewportRows();
    LineImages::attach(buffer, 0, slice(0, std::nullopt)); // a picture
    LineImages::attach(buffer, 0, slice(10, 5));
    LineImages::attach(buffer, 0, slice(20, -1));
    LineImages::attach(buffer, 0, slice(30, -3));
    std::vector<ImageQuad> quads;
    ImageQuadBuilder builder;
    builder.addSlices(buffer.lines()[0], CellMetrics{10, 20}, quads);
    ImageQuadBuilder::sort(quads);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].layer, ImageLayer::belowText);
    EXPECT_EQ(quads[0].zIndex, -3);
    EXPECT_EQ(quads[1].zIndex, -1);
    EXPECT_EQ(quads[2].layer, ImageLayer::aboveText);
    EXPECT_EQ(quads[3].layer, ImageLayer::picture);
}

// Column 2 at 15-pixel cells puts x at 2 * 15 = 30 and the three columns at 45 wide, while the
// source rows stay 20 and 20.
TEST(ImageQuads, SlicesFollowTheCellSizeTheyAreDrawnAt) {
    Buffer buffer(80, 4, 8, 10);
    buffer.fillViewportRows();
    LineImages::attach(buffer, 1, slice(2, std::nullopt));
    std::vector<ImageQuad> quads;
    ImageQuadBuilder builder;
    // Cut for 10 x 20 cells, drawn at 15 x 30 (a larger font).
    builder.addSlices(buffer.lines()[1], CellMetrics{15, 30}, quads);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].x, 30);
    EXPECT_FLOAT_EQ(quads[0].width, 45);
    EXPECT_FLOAT_EQ(quads[0].height, 30);
    EXPECT_FLOAT_EQ(quads[0].sourceY, 20);
    EXPECT_FLOAT_EQ(quads[0].sourceHeight, 20);
}
