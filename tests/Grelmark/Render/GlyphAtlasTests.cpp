#include "Grelmark/Render/GlyphAtlas.h"

#include <gtest/gtest.h>

using namespace grelmark::render;

TEST(GlyphAtlas, PacksOnShelvesInsideAOnePixelBorder) {
    GlyphAtlas atlas(AtlasKind::grey, 100, 50);
    ASSERT_EQ(atlas.pages().size(), 1u);
    EXPECT_EQ(atlas.pages()[0].size, 256);
    EXPECT_EQ(atlas.maxSize(), 256);

    auto a = atlas.reserve(10, 20);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->x, 1);
    EXPECT_EQ(a->y, 1);
    EXPECT_EQ(atlas.pages()[0].nextX, 12);
    EXPECT_EQ(atlas.pages()[0].rowHeight, 22);
    auto b = atlas.reserve(10, 10);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x, 13);
    EXPECT_EQ(b->y, 1);
    // A glyph that does not fit the shelf starts the next one.
    auto c = atlas.reserve(240, 5);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, 1);
    EXPECT_EQ(c->y, 23);
    // Nothing larger than a page can ever be.
    EXPECT_FALSE(atlas.reserve(255, 10));
    EXPECT_FALSE(atlas.reserve(0, 10));
}

TEST(GlyphAtlas, GrowsKeepingPixelsThenAddsPagesAndClearsOnlyBetweenFrames) {
    GlyphAtlas atlas(AtlasKind::grey, 256, 512, 1);
    auto first = atlas.reserve(2, 2);
    ASSERT_TRUE(first);
    const uint8_t ink[4] = {10, 20, 30, 40};
    atlas.write(*first, ink, 2);
    const uint32_t version = atlas.pages()[0].version;

    // 30 x 30 padded to 32: fewer than 64 fit a 256 page; growing keeps the
    // shelves, so more but not all of a 512 page's 256 slots follow.
    int placed = 0;
    while (atlas.pages().size() == 1) {
        ASSERT_TRUE(atlas.reserve(30, 30));
        ++placed;
    }
    EXPECT_GT(placed, 64);
    EXPECT_LT(placed, 256);
    const AtlasPage& grown = atlas.pages()[0];
    EXPECT_EQ(grown.size, 512);
    EXPECT_NE(grown.version, version);
    // The old pixels stay where they were, the border around them empty.
    EXPECT_EQ(grown.pixels[size_t(first->y) * 512 + first->x], 10);
    EXPECT_EQ(grown.pixels[size_t(first->y + 1) * 512 + first->x + 1], 40);
    EXPECT_EQ(grown.pixels[size_t(first->y - 1) * 512 + first->x], 0);
    EXPECT_EQ(grown.pixels[size_t(first->y) * 512 + first->x + 2], 0);

    // Two pages on a one-page budget: only the next frame starts afresh.
    const uint64_t epoch = atlas.epoch();
    EXPECT_TRUE(atlas.beginFrame());
    EXPECT_EQ(atlas.epoch(), epoch + 1);
    EXPECT_EQ(atlas.pages().size(), 1u);
    EXPECT_FALSE(atlas.beginFrame());
    auto again = atlas.reserve(10, 10);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, 1);
    EXPECT_EQ(again->y, 1);
}

TEST(GlyphAtlas, ReportsTheWrittenRectangleOnce) {
    GlyphAtlas atlas(AtlasKind::color, 256, 256);
    atlas.takeDirty(0); // a new page is dirty as a whole
    auto a = atlas.reserve(3, 2);
    auto b = atlas.reserve(4, 5);
    ASSERT_TRUE(a && b);
    std::vector<uint8_t> px(4 * 5 * 4, 255);
    atlas.write(*a, px.data(), 3 * 4);
    atlas.write(*b, px.data(), 4 * 4);
    AtlasDirtyRect d = atlas.takeDirty(0);
    EXPECT_EQ(d.x0, a->x);
    EXPECT_EQ(d.y0, 1);
    EXPECT_EQ(d.x1, b->x + 4);
    EXPECT_EQ(d.y1, 1 + 5);
    EXPECT_TRUE(atlas.takeDirty(0).empty());
    EXPECT_EQ(atlas.memoryBytes(), 256u * 256u * 4u);
}
