/*
 * Decodes an in-memory PNG, JPEG or GIF into 8-bit RGBA, choosing the decoder by the file's
 * leading bytes. Each decoder checks the sides against maxSide and the pixel bytes against
 * maxBytes before it allocates the pixel buffer. libjpeg errors are turned into a longjmp back
 * into decodeJpeg. giflib is fed from the span by gifRead and yields only the first image, placed
 * on a canvas the size of the logical screen. JPEG and GIF pixels carry alpha 0 or 255, so they
 * are already premultiplied.
 */
#include "Grelmark/Core/Graphics/EncodedPicture.h"

#include <gif_lib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace grelmark::ImageData {

namespace {

// The side checks run first, so the product is at most 10000 × 10000 × 4 = 400,000,000 and cannot
// overflow; a 0 side from a broken header fails here.
bool sizeFits(size_t width, size_t height, size_t maxBytes) {
    return width >= 1 && height >= 1 && width <= size_t(maxSide) && height <= size_t(maxSide) &&
           width * height * 4 <= maxBytes;
}

// libjpeg reports errors by calling error_exit, which must not return.
struct JpegError {
    // This is the first member, so the jpeg_error_mgr pointer that libjpeg passes to error_exit
    // can be cast back to the whole struct in jpegFail.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

struct GifReader {
    ByteSpan data;
    size_t offset = 0;
};

// This is giflib's read callback. It copies at most what is left of the span and returns that
// count, so a short count tells giflib the data has ended; a negative request reads nothing.
int gifRead(GifFileType* file, GifByteType* out, int wanted) {
    auto* reader = static_cast<GifReader*>(file->UserData);
    const size_t n = std::min(size_t(std::max(wanted, 0)), reader->data.size() - reader->offset);
    std::memcpy(out, reader->data.data() + reader->offset, n);
    reader->offset += n;
    return int(n);
}

} // namespace

std::optional<Rgba> decodePicture(ByteSpan file, size_t maxBytes) {
    if (pngSize(file)) return decodePng(file, maxBytes);
    if (file.size() > 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF)
        return decodeJpeg(file, maxBytes);
    if (file.size() > 6 && std::memcmp(file.data(), "GIF8", 4) == 0) return decodeGif(file, maxBytes);
    return std::nullopt;
}

std::optional<Rgba> decodeJpeg(ByteSpan jpeg, size_t maxBytes) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegQuiet;
    // Everything the jump may skip lives outside this frame's locals that
    // change after setjmp.
    auto out = std::make_unique<Rgba>();
    std::vector<uint8_t> row;
    // A libjpeg error anywhere below jumps back here; the decompressor is destroyed and nothing is
    // returned.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !sizeFits(info.image_width, info.image_height, maxBytes)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = int(info.output_width);
    out->height = int(info.output_height);
    // The size is checked again after start, because the buffer is sized from output_width and
    // output_height; any output other than three components is refused.
    if (info.output_components != 3 || !sizeFits(info.output_width, info.output_height, maxBytes)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    out->pixels.resize(size_t(out->width) * size_t(out->height) * 4);
    row.resize(size_t(out->width) * 3);
    // A scanline read that returns no row stops the loop, and rows it never reached stay zero from
    // the resize.
    while (info.output_scanline < info.output_height) {
        const size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        uint8_t* dst = out->pixels.data() + y * size_t(out->width) * 4;
        for (size_t x = 0; x < size_t(out->width); ++x) {
            dst[x * 4] = row[x * 3];
            dst[x * 4 + 1] = row[x * 3 + 1];
            dst[x * 4 + 2] = row[x * 3 + 2];
            dst[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return std::move(*out);
}

std::optional<Rgba> decodeGif(ByteSpan gif, size_t maxBytes) {
    GifReader reader{gif, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&reader, gifRead, &error);
    if (!file) return std::nullopt;
    std::optional<Rgba> result;
    int transparent = -1;
    // The logical screen size is the canvas; a negative size becomes 0 and then fails sizeFits.
    const size_t width = size_t(std::max(file->SWidth, 0)), height = size_t(std::max(file->SHeight, 0));
    if (sizeFits(width, height, maxBytes)) {
        // Only the first frame: records are read until its image arrives.
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        while (!result && DGifGetRecordType(file, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
            if (record == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(file, &code, &ext) != GIF_OK) break;
                // In a graphics control extension, byte 0 is the block length, bit 0 of byte 1 is
                // the transparency flag and byte 4 is the transparent colour index; when there are
                // several, the last one before the image wins.
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1))
                    transparent = ext[4];
                while (ext) {
                    if (DGifGetExtensionNext(file, &ext) != GIF_OK) {
                        ext = nullptr;
                        record = TERMINATE_RECORD_TYPE;
                    }
                }
                continue;
            }
            if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(file) != GIF_OK) break;
            const GifImageDesc& desc = file->Image;
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : file->SColorMap;
            if (!map || desc.Width < 1 || desc.Height < 1 || size_t(desc.Width) > width ||
                size_t(desc.Height) > height)
                break;
            std::vector<GifPixelType> indices(size_t(desc.Width) * size_t(desc.Height));
            bool ok = true;
            if (desc.Interlace) {
                // These are GIF's four interlace passes. A 10-row frame arrives as rows 0, 8, then
                // 4, then 2, 6, then 1, 3, 5, 7, 9, and each row is written at its display
                // position.
                static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4 && ok; ++pass)
                    for (int y = start[pass]; y < desc.Height && ok; y += step[pass])
                        ok = DGifGetLine(file, indices.data() + size_t(y) * size_t(desc.Width), desc.Width) ==
                             GIF_OK;
            } else {
                for (int y = 0; y < desc.Height && ok; ++y)
                    ok = DGifGetLine(file, indices.data() + size_t(y) * size_t(desc.Width), desc.Width) ==
                         GIF_OK;
            }
            if (!ok) break;
            Rgba out;
            out.width = int(width);
            out.height = int(height);
            out.pixels.assign(width * height * 4, 0);
            for (int y = 0; y < desc.Height; ++y) {
                // The frame is placed at its Left/Top offset, and rows or columns pushed past the
                // canvas are dropped.
                const size_t ty = size_t(desc.Top + y);
                if (ty >= height) break;
                for (int x = 0; x < desc.Width; ++x) {
                    const size_t tx = size_t(desc.Left + x);
                    const int index = indices[size_t(y) * size_t(desc.Width) + size_t(x)];
                    // A transparent index, or an index past the colour table, leaves the pixel
                    // transparent black.
                    if (tx >= width || index == transparent || index >= map->ColorCount) continue;
                    uint8_t* px = out.pixels.data() + (ty * width + tx) * 4;
                    px[0] = map->Colors[index].Red;
                    px[1] = map->Colors[index].Green;
                    px[2] = map->Colors[index].Blue;
                    px[3] = 255;
                }
            }
            result = std::move(out);
        }
    }
    DGifCloseFile(file, &error);
    return result;
}

} // namespace grelmark::ImageData
