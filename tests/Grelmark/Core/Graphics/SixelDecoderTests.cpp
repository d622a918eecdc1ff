// The sixel decoder: small hand-written pictures checked pixel by pixel, and
// hostile data that must stay bounded.

#include "Grelmark/Core/Graphics/SixelDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace grelmark;

namespace {

// The terminal's palette in these tests: register n is 0x0000nn.
std::optional<uint32_t> testPalette(int index) {
    if (index >= 256) return std::nullopt;
    return uint32_t(index);
}

std::optional<SixelImage> decode(std::string_view text, SixelDecoder::Limits limits = {}) {
    return SixelDecoder::decode(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                testPalette, limits);
}

// 0xRRGGBBAA of a pixel.
uint32_t pixel(const SixelImage& image, int x, int y) {
    const uint8_t* p = image.rgba.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

TEST(SixelDecoder, Pictures) {
    struct Probe {
        int x, y;
        uint32_t rgba;
    };
    struct Case {
        const char* data;
        int width, height;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // RGB register, repeat, next line after the last band.
        {"#0;2;100;0;0#0!3~-", 3, 6, {{0, 0, 0xFF0000FF}, {2, 5, 0xFF0000FF}}},
        // An undefined register takes the terminal's palette colour.
        {"#1!2~", 2, 6, {{1, 3, 0x000001FF}}},
        // Data before any colour introducer draws in the default register.
        {"~~#1~", 3, 6, {{0, 0, 0x00000FFF}, {2, 0, 0x000001FF}}},
        // HLS hues start at blue.
        {"#1;1;0;50;100~", 1, 6, {{0, 0, 0x0000FFFF}}},
        {"#1;1;120;50;100~", 1, 6, {{0, 0, 0xFF0000FF}}},
        {"#1;1;240;50;100~", 1, 6, {{0, 0, 0x00FF00FF}}},
        {"#1;1;0;50;0~", 1, 6, {{0, 0, 0x7F7F7FFF}}},
        // Carriage return draws over the same band; next line moves six rows down.
        {"#1~~$#2~-#3@", 2, 7, {{0, 0, 0x000002FF}, {1, 0, 0x000001FF}, {0, 6, 0x000003FF}, {1, 6, 0}}},
        // Only the set bits are drawn; the height ends at the lowest one.
        {"#1A", 1, 2, {{0, 0, 0}, {0, 1, 0x000001FF}}},
        // Raster attributes give the picture its size; undrawn pixels stay transparent.
        {"\"1;1;10;12#1~", 10, 12, {{0, 0, 0x000001FF}, {5, 0, 0}, {0, 11, 0}}},
        // Raster attributes after the first sixel are ignored.
        {"#1~\"1;1;10;12", 1, 6, {}},
        // A repeat count of 0 is 1; a register beyond the registers is transparent.
        {"#1!0~#5000~", 2, 6, {{0, 0, 0x000001FF}, {1, 0, 0}}},
        // An undefined register beyond the terminal's palette is transparent.
        {"#300~", 1, 6, {{0, 0, 0}}},
        // Components clamp to 0..100.
        {"#7;2;500;0;0~", 1, 6, {{0, 0, 0xFF0000FF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto image = decode(c.data);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        ASSERT_EQ(image->rgba.size(), size_t(c.width) * size_t(c.height) * 4);
        for (const Probe& p : c.probes)
            EXPECT_EQ(pixel(*image, p.x, p.y), p.rgba) << p.x << "," << p.y;
    }
}

TEST(SixelDecoder, DataArrivingInPiecesDecodesAsOne) {
    SixelDecoder decoder(testPalette);
    const std::string data = "#0;2;0;100;0#0!4~-!4~";
    for (char c : data)
        decoder.put(ByteSpan(reinterpret_cast<const uint8_t*>(&c), 1));
    auto image = decoder.finish();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 12);
    EXPECT_EQ(pixel(*image, 3, 11), 0x00FF00FFu);
    // The decoder starts afresh after finishing.
    EXPECT_FALSE(decoder.finish());
}

TEST(SixelDecoder, HostileDataStaysBounded) {
    // Pictures without height are no pictures, so no one divides by zero.
    for (const char* empty : {"", "$$$", "!5?", "#1;2;0;0;0", "\"1;1;10;0#1?", "\"1;1;0;10"})
        EXPECT_FALSE(decode(empty)) << empty;

    // Numbers saturate and repeat counts clamp to the largest side.
    auto wide = decode("#99999999999999999999999;2;1;1;1#1!99999999999999999~");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, SixelDecoder::maxSide);
    EXPECT_EQ(wide->height, 6);

    // A long run of next-lines stops growing at the largest side and draws nothing below it.
    const std::string down = std::string(5000, '-') + "#1~";
    EXPECT_FALSE(decode(down));
    auto tall = decode("#1~" + std::string(5000, '-') + "~");
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->height, 6);

    // Raster sizes clamp to 10,000 x 10,000, and the pixel cap refuses what does not fit.
    EXPECT_FALSE(decode("\"1;1;99999;99999#1~"));
    auto clamped = decode("\"1;1;99999;3#1@", {.maxDataBytes = 1 << 20, .maxPixelBytes = 1 << 20});
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->width, SixelDecoder::maxSide);

    // Data past the cap drops the picture instead of growing.
    EXPECT_FALSE(decode("#1!20~", {.maxDataBytes = 4, .maxPixelBytes = 1 << 20}));
}
