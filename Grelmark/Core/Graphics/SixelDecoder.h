#pragma once
// Turns the data of a sixel string (DCS q ... ST) into RGBA pixels.
//
// The data is collected while it arrives and decoded in two passes at the
// end: one to size the picture, one to draw it into a buffer allocated once.
// Everything a program controls is bounded: numbers saturate, repeat counts
// and sides clamp to `maxSide`, the collected data and the pixel buffer have
// byte caps, and a picture with no width or height is no picture.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace grelmark {

struct SixelImage {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes: R, G, B, A per pixel, rows top to bottom,
    // alpha premultiplied (every drawn pixel is opaque, the rest is zero).
    std::vector<uint8_t> rgba;
};

// Byte caps on what one picture may hold.
struct SixelLimits {
    size_t maxDataBytes = size_t(64) << 20;
    size_t maxPixelBytes = size_t(256) << 20;
};

class SixelDecoder {
public:
    // Colour registers a program may define; the graphics-attribute query
    // reports this number.
    static constexpr int colorRegisters = 1024;
    static constexpr int maxSide = 10000;

    using Limits = SixelLimits;

    // The terminal's colour for a register no program defined, as 0xRRGGBB;
    // nothing for registers beyond the terminal's palette (drawn transparent).
    using DefaultColor = std::function<std::optional<uint32_t>(int index)>;

    explicit SixelDecoder(DefaultColor defaultColor = {}, Limits limits = {});

    void reset();
    // Collects data; past the data cap the picture is dropped.
    void put(ByteSpan data);
    // Decodes what was collected; nothing for an empty, oversized or dropped picture.
    std::optional<SixelImage> finish();

    static std::optional<SixelImage> decode(ByteSpan data, DefaultColor defaultColor = {},
                                            Limits limits = {});

    // Colour definitions: #Pc;2;R;G;B (percent) and #Pc;1;H;L;S, as 0xRRGGBB.
    static uint32_t rgbColor(int r, int g, int b);
    static uint32_t hlsColor(int hue, int lightness, int saturation);

private:
    struct Extent {
        int width = 0;
        int height = 0;
    };
    Extent measure() const;
    void draw(SixelImage& image) const;

    DefaultColor defaultColor_;
    Limits limits_;
    std::vector<uint8_t> data_;
    bool overflowed_ = false;
};

} // namespace grelmark
