/*
 * Helpers for image payloads. inflateCapped inflates zlib data and refuses oversized output.
 * pngSize reads a PNG's size straight from the IHDR chunk. decodePng decodes through libpng's
 * simplified API once that size fits the budget, and premultiply converts straight alpha to
 * premultiplied.
 */
#include "Grelmark/Core/Graphics/KittyGraphicsPayload.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

namespace grelmark::ImageData {

std::optional<std::vector<uint8_t>> inflateCapped(ByteSpan compressed, size_t maxOutput) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(std::min<size_t>(maxOutput, compressed.size() * 4 + 64));
    uint8_t chunk[1 << 16];
    stream.next_in = const_cast<Bytef*>(compressed.data());
    size_t remaining = compressed.size();
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            // avail_in is a 32-bit count, so the input is fed in pieces of at most 1 GiB.
            const uInt n = uInt(std::min<size_t>(remaining, 1u << 30));
            if (n == 0) break;
            stream.avail_in = n;
            remaining -= n;
        }
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const size_t produced = sizeof chunk - stream.avail_out;
        // Each 64 KiB chunk is checked against the room left before it is appended, so the output
        // never exceeds maxOutput.
        if (produced > maxOutput - out.size()) {
            status = Z_BUF_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
        // No output, no input left and no stream end mean the stream is truncated; the loop ends
        // and nullopt is returned.
        if (status == Z_OK && produced == 0 && stream.avail_in == 0 && remaining == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<PixelSize> pngSize(ByteSpan png) {
    // Signature, then the IHDR chunk: length, type, width, height.
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 24 || std::memcmp(png.data(), signature, 8) != 0 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // Bytes 16..19 and 20..23 hold the big-endian width and height, following the 8-byte signature
    // and the chunk's length and type.
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
               uint32_t(png[at + 3]);
    };
    const uint32_t width = be32(16), height = be32(20);
    if (width < 1 || width > maxSide || height < 1 || height > maxSide) return std::nullopt;
    return PixelSize{int(width), int(height)};
}

std::optional<Rgba> decodePng(ByteSpan png, size_t maxBytes) {
    const auto size = pngSize(png);
    // The budget is checked from the header before libpng allocates anything; sides are at most
    // 10000, so the product fits.
    if (!size || size_t(size->width) * size_t(size->height) * 4 > maxBytes) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    // The header libpng read must agree with the one checked above.
    if (int(image.width) != size->width || int(image.height) != size->height) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Rgba out;
    out.width = size->width;
    out.height = size->height;
    // With RGBA format and a row stride of 0 below, the buffer is width × height × 4 tightly
    // packed bytes.
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    premultiply(out.pixels);
    return out;
}

void premultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        for (size_t k = 0; k < 3; ++k)
            rgba[i + k] = uint8_t((rgba[i + k] * a + 127) / 255);
    }
}

} // namespace grelmark::ImageData
