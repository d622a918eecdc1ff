#pragma once
// Rasterised glyphs, each drawn once with FreeType (or from geometry for box
// drawing) and packed into the grey or the colour atlas.
//
// A glyph is keyed by the face it came from (each face is one file, face
// index and named instance at one size), the synthetic bold and oblique
// flags, the render mode and the slot it is fitted into, so that no two
// renderings share an entry.  Whether a glyph is colour is decided by the
// face and the pixel mode FreeType returns, never by looking at its pixels.

#include "Grelmark/Render/FontSet.h"
#include "Grelmark/Render/GlyphAtlas.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace grelmark::render {

struct GlyphEntry {
    AtlasRegion region;
    AtlasKind kind = AtlasKind::grey;
    bool blank = true; // nothing to draw (a space)
    // Fitted into its slot: `left` is from the slot's left edge and the glyph
    // is not centred again by its advance.
    bool fitted = false;
    int16_t left = 0; // from the pen to the bitmap's left edge, pixels
    int16_t top = 0;  // from the baseline up to the bitmap's top edge
    float advance = 0;
};

class GlyphCache {
public:
    explicit GlyphCache(FontSet& fonts, int atlasSize = 256, int maxAtlasSize = 4096);

    // The entry of `glyph` of the chosen face, drawn into a slot `columns`
    // cells wide (wide glyphs that overflow two cells are scaled down, colour
    // glyphs are scaled to the cell).  Never null.
    const GlyphEntry& glyph(const FaceChoice& face, uint32_t glyph, int columns);
    // A character of BoxDrawingRenderer's ranges drawn at the cell size.
    const GlyphEntry& custom(char32_t codePoint, int columns);

    GlyphAtlas& atlas(AtlasKind kind) { return kind == AtlasKind::grey ? grey_ : color_; }
    const GlyphAtlas& atlas(AtlasKind kind) const { return kind == AtlasKind::grey ? grey_ : color_; }

    // Between frames.  True when an atlas dropped its pages: every entry is
    // forgotten and row data built before must be built again.
    bool beginFrame();
    size_t size() const { return entries_.size(); }

    static uint64_t keyOf(const FaceChoice& face, uint32_t glyph, int columns) {
        const uint64_t flags = (face.syntheticBold ? 1u : 0u) | (face.syntheticItalic ? 2u : 0u) |
                               (columns >= 2 ? 4u : 0u); // render mode 0: greyscale, light hinting
        return uint64_t(glyph) | (uint64_t(face.face) << 32) | (flags << 48);
    }

private:
    GlyphEntry rasterize(const FaceChoice& face, uint32_t glyph, int columns);
    GlyphEntry drawCustom(char32_t codePoint, int columns);
    GlyphEntry pack(AtlasKind kind, const uint8_t* pixels, int width, int height, size_t stride);

    FontSet& fonts_;
    GlyphAtlas grey_;
    GlyphAtlas color_;
    std::unordered_map<uint64_t, GlyphEntry> entries_;
    std::vector<uint8_t> scratch_, scaled_;
};

} // namespace grelmark::render
