/*
 * Draws a terminal screen into an RGBA pixel buffer on the CPU, and saves or loads such buffers as
 * PNG files through libpng's simplified API. drawScreen first fills the picture with the palette
 * background. It then calls beginFrame on the RowBuilder and asks it for each visible row's draw
 * data, which drawRow lays down in layers: backgrounds, below-text images, glyphs, decorations,
 * then the remaining images. The cursor's rectangles and glyphs go on top last. Every drawing
 * helper clips to the picture bounds and composites over pixels that stay opaque.
 */
#include "Grelmark/Render/ScreenPicture.h"

#include "Grelmark/Core/Terminal/Terminal.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace grelmark::render {

namespace {

// Blends `color` over the pixel with coverage `alpha` (0-255).
inline void blend(uint8_t* px, Rgba color, unsigned alpha) {
    // The effective alpha is the coverage scaled by the colour's own alpha. For example, coverage
    // 128 with color.a 255 gives a = 128, so a red of 255 over a pixel of 0 becomes 255*128/255 =
    // 128.
    const unsigned a = alpha * color.a / 255;
    px[0] = uint8_t((color.r * a + px[0] * (255 - a)) / 255);
    px[1] = uint8_t((color.g * a + px[1] * (255 - a)) / 255);
    px[2] = uint8_t((color.b * a + px[2] * (255 - a)) / 255);
    // The picture is kept fully opaque, so these formulas never have to weigh a destination alpha.
    px[3] = 255;
}

void fillRect(Picture& p, float x, float y, float w, float h, Rgba color) {
    // Both edges are rounded separately and then clipped. For example, x = 1.4 and w = 2.2 give x0
    // = 1 and x1 = lround(3.6) = 4, which fills columns 1 to 3. A rectangle lying wholly outside
    // leaves x0 >= x1, so nothing is drawn.
    const int x0 = std::max(0, int(std::lround(x))), y0 = std::max(0, int(std::lround(y)));
    const int x1 = std::min(p.width, int(std::lround(x + w))),
              y1 = std::min(p.height, int(std::lround(y + h)));
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            blend(&p.rgba[(size_t(yy) * size_t(p.width) + size_t(xx)) * 4], color, 255);
}

void drawGlyph(Picture& p, int top, const GlyphQuad& q, const GlyphCache& glyphs) {
    const GlyphAtlas& atlas = glyphs.atlas(q.kind);
    // A page index past the atlas, or a quad with no area, draws nothing.
    if (q.page >= atlas.pages().size() || q.width <= 0 || q.height <= 0) return;
    const AtlasPage& page = atlas.pages()[q.page];
    const int x0 = int(std::lround(q.x)), y0 = top + int(std::lround(q.y));
    const int w = int(std::lround(q.width)), h = int(std::lround(q.height));
    for (int y = 0; y < h; ++y) {
        const int dy = y0 + y;
        if (dy < 0 || dy >= p.height) continue;
        // Atlas rows are mapped to the quad with integer scaling and nearest sampling. For
        // example, atlasHeight 20 over h 10 reads every second atlas row.
        const int sy = q.atlasY + y * q.atlasHeight / h;
        for (int x = 0; x < w; ++x) {
            const int dx = x0 + x;
            if (dx < 0 || dx >= p.width) continue;
            const int sx = q.atlasX + x * q.atlasWidth / w;
            uint8_t* px = &p.rgba[(size_t(dy) * size_t(p.width) + size_t(dx)) * 4];
            // A grey page holds one coverage byte per pixel, which is tinted by the quad colour.
            // Any other kind holds four bytes per pixel. In both cases page.size serves as the row
            // length.
            if (q.kind == AtlasKind::grey) {
                const uint8_t coverage = page.pixels[size_t(sy) * size_t(page.size) + size_t(sx)];
                if (coverage) blend(px, q.color, coverage);
            } else {
                // Premultiplied source over the opaque picture.
                const uint8_t* s = &page.pixels[(size_t(sy) * size_t(page.size) + size_t(sx)) * 4];
                // Source alpha and quad alpha combine here, so a zero in either leaves the pixel
                // untouched.
                const unsigned a = s[3] * q.color.a / 255;
                if (!a) continue;
                for (int c = 0; c < 3; ++c)
                    px[c] = uint8_t(std::min(255u, (s[c] * q.color.a / 255) + px[c] * (255 - a) / 255));
            }
        }
    }
}

// Draws the premultiplied picture's source rectangle into the quad's
// rectangle (row pixels under `top`), sampling the nearest pixel.
void drawImage(Picture& p, int top, const ImageQuad& q) {
    // Missing pixels or zero sizes return early, which also keeps the divisions for kx and ky
    // below away from zero.
    if (!q.rgba || q.width <= 0 || q.height <= 0 || q.sourceWidth <= 0 || q.sourceHeight <= 0) return;
    const int x0 = std::max(0, int(std::lround(q.x))),
              x1 = std::min(p.width, int(std::lround(q.x + q.width)));
    const int y0 = std::max(0, top + int(std::lround(q.y))),
              y1 = std::min(p.height, top + int(std::lround(q.y + q.height)));
    // These give source pixels per destination pixel. For example, a 64-pixel source drawn 32
    // pixels wide gives kx = 2.
    const float kx = q.sourceWidth / q.width, ky = q.sourceHeight / q.height;
    for (int y = y0; y < y1; ++y) {
        // Each destination pixel samples at its centre (+0.5). The result is clamped into the
        // source picture, so rounding at the edges cannot read outside it.
        const int sy =
            std::clamp(int(q.sourceY + (float(y - top) - q.y + 0.5f) * ky), 0, q.pictureHeight - 1);
        for (int x = x0; x < x1; ++x) {
            const int sx = std::clamp(int(q.sourceX + (float(x) - q.x + 0.5f) * kx), 0, q.pictureWidth - 1);
            const uint8_t* s = q.rgba + (size_t(sy) * size_t(q.pictureWidth) + size_t(sx)) * 4;
            if (!s[3]) continue;
            uint8_t* d = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            // This composites premultiplied source over destination, with +127 for rounding. For
            // example, s = 100 and alpha 128 over d = 200 gives 100 + (200*127 + 127)/255 = 100 +
            // 100 = 200.
            const unsigned keep = 255u - s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(std::min(255u, s[c] + (d[c] * keep + 127) / 255));
            d[3] = 255;
        }
    }
}

} // namespace

// The layer order decides what hides what: backgrounds first, so that glyphs and decorations show
// on top of them.
void drawRow(Picture& picture, int top, int cellWidth, int cellHeight, const RowDrawData& row,
             const GlyphCache& glyphs) {
    for (const BackgroundRun& run : row.backgrounds)
        fillRect(picture, float(run.column * cellWidth), float(top), float(run.columns * cellWidth),
                 float(cellHeight), run.color);
    // The index is shared by two loops. row.images must list every below-text image first, because
    // the first loop stops at the first image that is not in that layer.
    size_t image = 0;
    for (; image < row.images.size() && row.images[image].layer == ImageLayer::belowText; ++image)
        drawImage(picture, top, row.images[image]);
    for (const GlyphQuad& q : row.glyphs)
        drawGlyph(picture, top, q, glyphs);
    for (const DecorationQuad& d : row.decorations)
        fillRect(picture, d.x, float(top) + d.y, d.width, d.height, d.color);
    // This resumes where the below-text loop stopped, so those images are drawn over the glyphs
    // and decorations.
    for (; image < row.images.size(); ++image)
        drawImage(picture, top, row.images[image]);
}

Picture drawScreen(Terminal& terminal, RowBuilder& builder, const RenderPalette& palette, bool withCursor) {
    const CellMetrics& m = builder.metrics();
    Picture p;
    // The picture is the cell grid in pixels. For example, 80 columns x 10 pixels by 24 rows x 20
    // pixels gives 800x480, or 1,536,000 bytes.
    p.width = terminal.cols * m.cellWidth;
    p.height = terminal.rows * m.cellHeight;
    p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = palette.background.r;
        p.rgba[i + 1] = palette.background.g;
        p.rgba[i + 2] = palette.background.b;
        p.rgba[i + 3] = 255;
    }
    // beginFrame must come before the buildRow calls of this frame.
    builder.beginFrame();
    Buffer& buffer = terminal.activeBuffer();
    RowContext context{&palette, &terminal};
    // One RowDrawData is reused for every row. buildRow refills it each time.
    RowDrawData row;
    for (int r = 0; r < terminal.rows; ++r) {
        // Visible rows start at the buffer's yDisp. A row with no line keeps the background.
        BufferLine* line = buffer.lines().find(buffer.yDisp() + r);
        if (!line) continue;
        builder.buildRow(*line, context, row);
        drawRow(p, r * m.cellHeight, m.cellWidth, m.cellHeight, row, builder.glyphs());
    }
    if (withCursor) {
        CursorDrawData cursor;
        builder.buildCursor(terminal, palette, true, true, cursor);
        if (cursor.visible) {
            // The cursor's quads are placed relative to the top of its own row, in the same way as
            // a row's quads.
            const int top = cursor.row * m.cellHeight;
            for (const DecorationQuad& d : cursor.rects)
                fillRect(p, d.x, float(top) + d.y, d.width, d.height, d.color);
            for (const GlyphQuad& q : cursor.glyphs)
                drawGlyph(p, top, q, builder.glyphs());
        }
    }
    return p;
}

bool writePng(const Picture& picture, const std::string& path, std::string& error) {
    // A zero or negative size is refused before libpng is called.
    if (picture.width <= 0 || picture.height <= 0) {
        error = "empty picture";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng work out the stride from the width and the RGBA format.
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Picture& picture, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    // The format is set after the header is read, so libpng converts any stored format to 8-bit
    // RGBA. PNG_IMAGE_SIZE then sizes the buffer for that format.
    image.format = PNG_FORMAT_RGBA;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace grelmark::render
