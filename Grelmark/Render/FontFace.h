#pragma once
// One opened font face at the terminal's pixel size: the FreeType face for
// rasterising and the HarfBuzz font for shaping.  Colour bitmap fonts (emoji)
// have fixed strikes: the nearest strike is selected and `scale` maps its
// pixels to the requested size.

#include "Grelmark/Render/FontResolver.h"

#include <cstdint>
#include <memory>

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct hb_font_t hb_font_t;

namespace grelmark::render {

class FontFace {
public:
    // Nothing when the file cannot be opened or sized.
    static std::unique_ptr<FontFace> open(const FontFaceSpec& spec, double pixelSize, uint16_t id);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    uint16_t id() const { return id_; }
    const FontFaceSpec& spec() const { return spec_; }
    FT_Face ftFace() const { return face_; }
    hb_font_t* hbFont() const { return hb_; }
    // The face draws in colour (FT_HAS_COLOR): its glyphs go to the colour atlas.
    bool hasColor() const { return hasColor_; }
    // A fixed-size strike, scaled to the cell after rasterising.
    bool isBitmapStrike() const { return bitmapStrike_; }
    // Face pixels to device pixels (1 except for bitmap strikes).
    double scale() const { return scale_; }
    double pixelSize() const { return pixelSize_; }

    bool hasCharacter(char32_t c) const;

private:
    FontFace() = default;
    uint16_t id_ = 0;
    FontFaceSpec spec_;
    FT_Face face_ = nullptr;
    hb_font_t* hb_ = nullptr;
    bool hasColor_ = false;
    bool bitmapStrike_ = false;
    double scale_ = 1;
    double pixelSize_ = 0;
};

// The process's FreeType library (created on first use).
FT_Library freetypeLibrary();

} // namespace grelmark::render
