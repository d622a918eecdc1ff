/*
 * Turns glyph requests into atlas entries cached by a 64-bit key. On a miss, `glyph` rasterises
 * with FreeType and `custom` draws with `BoxDrawingRenderer`; `pack` then places the pixels into
 * the grey or colour atlas. `rasterize` loads the glyph and optionally emboldens or slants it. It
 * converts the bitmap into tightly packed grey or RGBA rows in `scratch_`, and scales colour
 * glyphs and overflowing wide glyphs into `scaled_` with `resample`. It then works out where the
 * bitmap sits. Returned references point into `entries_` and stay valid until a `beginFrame` that
 * returns true clears the map.
 */
#include "Grelmark/Render/GlyphCache.h"

#include "Grelmark/Render/BoxDrawingRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace grelmark::render {

namespace {

// Sits in the face field, bits 32 to 47, of the key layout `keyOf` uses.
constexpr uint64_t customFace = 0xffff;

// Area-averaging resample of `bpp`-byte pixels (premultiplied when colour).
void resample(const uint8_t* src, int sw, int sh, size_t sstride, int bpp, uint8_t* dst, int dw, int dh) {
    const double fx = double(sw) / dw, fy = double(sh) / dh;
    for (int y = 0; y < dh; ++y) {
        const double y0 = y * fy, y1 = std::min((y + 1) * fy, double(sh));
        for (int x = 0; x < dw; ++x) {
            const double x0 = x * fx, x1 = std::min((x + 1) * fx, double(sw));
            double acc[4] = {0, 0, 0, 0}, area = 0;
            // `ceil` brings in the partly covered last row; the `wy <= 0` test skips a row touched
            // only at its edge.
            for (int sy = int(y0); sy < int(std::ceil(y1)); ++sy) {
                const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
                if (wy <= 0) continue;
                for (int sx = int(x0); sx < int(std::ceil(x1)); ++sx) {
                    const double wx = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
                    if (wx <= 0) continue;
                    const uint8_t* p = src + size_t(sy) * sstride + size_t(sx) * size_t(bpp);
                    for (int c = 0; c < bpp; ++c)
                        acc[c] += p[c] * wx * wy;
                    area += wx * wy;
                }
            }
            uint8_t* out = dst + (size_t(y) * size_t(dw) + size_t(x)) * size_t(bpp);
            for (int c = 0; c < bpp; ++c)
                out[c] = uint8_t(std::lround(area > 0 ? acc[c] / area : 0));
        }
    }
}

} // namespace

GlyphCache::GlyphCache(FontSet& fonts, int atlasSize, int maxAtlasSize)
    : fonts_(fonts), grey_(AtlasKind::grey, atlasSize, maxAtlasSize),
      color_(AtlasKind::color, atlasSize, maxAtlasSize) {
    entries_.reserve(4096);
}

bool GlyphCache::beginFrame() {
    // Both atlases are asked separately, with no short-circuit, so each gets its chance to drop
    // pages.
    const bool greyDropped = grey_.beginFrame();
    const bool colorDropped = color_.beginFrame();
    if (!greyDropped && !colorDropped) return false;
    // Entries of both kinds are forgotten even when only one atlas dropped.
    entries_.clear();
    return true;
}

const GlyphEntry& GlyphCache::glyph(const FaceChoice& face, uint32_t glyph, int columns) {
    const uint64_t key = keyOf(face, glyph, columns);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    return entries_.emplace(key, rasterize(face, glyph, columns)).first->second;
}

const GlyphEntry& GlyphCache::custom(char32_t codePoint, int columns) {
    // Same layout as `keyOf`, with `customFace` as the face and only the wide flag, since box
    // glyphs have no synthetic styles.
    const uint64_t key = uint64_t(codePoint) | (customFace << 32) | (uint64_t(columns >= 2 ? 4 : 0) << 48);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    return entries_.emplace(key, drawCustom(codePoint, columns)).first->second;
}

// Gives a blank entry for an empty bitmap or when `reserve` fails; otherwise the region is
// reserved and filled in one step.
GlyphEntry GlyphCache::pack(AtlasKind kind, const uint8_t* pixels, int width, int height, size_t stride) {
    GlyphEntry entry;
    entry.kind = kind;
    if (width <= 0 || height <= 0) return entry;
    GlyphAtlas& target = atlas(kind);
    auto region = target.reserve(width, height);
    if (!region) return entry; // too large for any page: drawn as nothing
    target.write(*region, pixels, stride);
    entry.region = *region;
    entry.blank = false;
    return entry;
}

GlyphEntry GlyphCache::drawCustom(char32_t codePoint, int columns) {
    const CellMetrics& m = fonts_.metrics();
    const int width = m.cellWidth * std::max(columns, 1), height = m.cellHeight;
    scratch_.assign(size_t(width) * size_t(height), 0);
    // A code point the renderer does not draw yields a default, blank entry, which `custom` caches
    // like any other.
    if (!BoxDrawingRenderer::draw(codePoint, width, height, m.boxThickness, scratch_.data(), width))
        return {};
    GlyphEntry entry = pack(AtlasKind::grey, scratch_.data(), width, height, size_t(width));
    // Drawn at exactly the slot size. `top` equal to the baseline puts the bitmap's top at the
    // cell's top, so the box fills the cell.
    entry.fitted = true;
    entry.left = 0;
    entry.top = int16_t(m.baseline);
    entry.advance = float(width);
    return entry;
}

GlyphEntry GlyphCache::rasterize(const FaceChoice& choice, uint32_t glyph, int columns) {
    FontFace& face = fonts_.face(choice.face);
    FT_Face f = face.ftFace();
    const bool synthetic = choice.syntheticBold || choice.syntheticItalic;
    // `FT_LOAD_COLOR` lets colour faces return BGRA bitmaps. Light-target hinting matches the
    // light render mode below.
    FT_Int32 flags = face.hasColor() ? FT_LOAD_COLOR : FT_LOAD_TARGET_LIGHT;
    // Emboldening and slanting work on outlines, so embedded bitmaps are skipped unless the face
    // only has bitmap strikes.
    if (synthetic && !face.isBitmapStrike()) flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(f, glyph, flags) != 0) return {};
    FT_GlyphSlot slot = f->glyph;
    if (choice.syntheticBold) FT_GlyphSlot_Embolden(slot);
    if (choice.syntheticItalic && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
    // A bitmap slot already holds pixels; only outlines need rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return {};

    const FT_Bitmap& bm = slot->bitmap;
    const double faceScale = face.scale();
    GlyphEntry entry;
    // FreeType advances are 26.6 fixed point: 640 is 10 pixels before the face scale.
    entry.advance = float(slot->advance.x / 64.0 * faceScale);
    const int w = int(bm.width), h = int(bm.rows);
    // An empty bitmap, such as a space, keeps `blank` true but still carries its advance.
    if (w <= 0 || h <= 0) return entry;

    // Colour by the face and the pixel mode, grey otherwise.
    const bool color = face.hasColor() && bm.pixel_mode == FT_PIXEL_MODE_BGRA;
    const int bpp = color ? 4 : 1;
    scratch_.resize(size_t(w) * size_t(h) * size_t(bpp));
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        uint8_t* out = scratch_.data() + size_t(y) * size_t(w) * size_t(bpp);
        switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_GRAY: std::memcpy(out, row, size_t(w)); break;
        case FT_PIXEL_MODE_MONO:
            for (int x = 0; x < w; ++x)
                out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            break;
        case FT_PIXEL_MODE_BGRA:
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + x * 4;
                if (color) {
                    // BGRA to RGBA, keeping FreeType's premultiplied values.
                    out[x * 4 + 0] = p[2], out[x * 4 + 1] = p[1], out[x * 4 + 2] = p[0],
                                out[x * 4 + 3] = p[3];
                } else {
                    // A BGRA bitmap from a face without colour is reduced to its alpha as grey
                    // coverage.
                    out[x] = p[3];
                }
            }
            break;
        default: return entry; // LCD and other modes are never asked for
        }
    }

    const CellMetrics& m = fonts_.metrics();
    const int slotWidth = m.cellWidth * std::max(columns, 1);
    double scale = faceScale;
    bool fitted = false;
    if (color) {
        // Emoji fill the cell height or the slot width, whichever is tighter.
        scale = std::min(double(slotWidth) / w, double(m.cellHeight) / h);
        fitted = true;
    } else if (columns >= 2 && (w * scale > slotWidth || h * scale > m.cellHeight)) {
        // The extra factor is clamped to [0.1, 1], so this only shrinks. With face scale 1, w 30,
        // slot 20, h 18 and cell height 20, it is 0.667, giving 20x12.
        scale *= std::clamp(std::min(slotWidth / (w * scale), m.cellHeight / (h * scale)), 0.1, 1.0);
        fitted = true;
    }
    int dw = w, dh = h;
    const uint8_t* pixels = scratch_.data();
    // Scaling runs whenever the factor is not 1, so a face scale alone also resamples.
    if (std::abs(scale - 1.0) > 1e-6) {
        dw = std::max(1, int(std::lround(w * scale)));
        dh = std::max(1, int(std::lround(h * scale)));
        scaled_.resize(size_t(dw) * size_t(dh) * size_t(bpp));
        resample(scratch_.data(), w, h, size_t(w) * size_t(bpp), bpp, scaled_.data(), dw, dh);
        pixels = scaled_.data();
    }
    entry = pack(color ? AtlasKind::color : AtlasKind::grey, pixels, dw, dh, size_t(dw) * size_t(bpp));
    // A fitted glyph's advance shrinks with it; otherwise the advance follows the face scale.
    entry.advance = float(slot->advance.x / 64.0 * (fitted ? scale : faceScale));
    entry.fitted = fitted;
    if (fitted) {
        // Centred in the slot, its middle on the cell's middle.
        entry.left = int16_t((slotWidth - dw) / 2);
        entry.top = int16_t(m.baseline - (m.cellHeight - dh) / 2);
    } else {
        // Unfitted, the scale here is the face scale, so FreeType's offsets are scaled like the
        // bitmap.
        entry.left = int16_t(std::lround(slot->bitmap_left * scale));
        entry.top = int16_t(std::lround(slot->bitmap_top * scale));
    }
    return entry;
}

} // namespace grelmark::render
