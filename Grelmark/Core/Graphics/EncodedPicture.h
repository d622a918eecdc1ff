#pragma once
// Decodes the picture files programs send inline: PNG, JPEG and GIF (its
// first frame).  The size in the file's header is checked before any pixel
// is decoded.

#include "Grelmark/Core/Graphics/KittyGraphicsPayload.h"

namespace grelmark::ImageData {

// Premultiplied RGBA; nothing for other formats, damaged files, sides outside
// 1..maxSide or more than `maxBytes` of pixels.
std::optional<Rgba> decodePicture(ByteSpan file, size_t maxBytes);

std::optional<Rgba> decodeJpeg(ByteSpan jpeg, size_t maxBytes);
std::optional<Rgba> decodeGif(ByteSpan gif, size_t maxBytes);

} // namespace grelmark::ImageData
