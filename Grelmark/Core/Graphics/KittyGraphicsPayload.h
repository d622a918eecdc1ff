#pragma once
// Picture data of the image protocol: zlib with a capped output, the PNG
// header check and decoder, straight alpha turned premultiplied.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace grelmark {

namespace ImageData {

constexpr int maxSide = 10000;

// Inflates zlib data; fails when the result would exceed `maxOutput` bytes.
std::optional<std::vector<uint8_t>> inflateCapped(ByteSpan compressed, size_t maxOutput);

struct PixelSize {
    int width = 0;
    int height = 0;
};
// The size in a PNG's header, read without decoding; nothing when the data
// is not a PNG or a side is outside 1..maxSide.
std::optional<PixelSize> pngSize(ByteSpan png);

// Premultiplied 8-bit RGBA of a PNG whose header passes pngSize and whose
// decoded size fits `maxBytes`.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
std::optional<Rgba> decodePng(ByteSpan png, size_t maxBytes);

// In place, for RGBA with straight alpha.
void premultiply(std::vector<uint8_t>& rgba);

} // namespace ImageData

} // namespace grelmark
