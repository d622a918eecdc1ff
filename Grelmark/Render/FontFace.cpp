/*
 * Opens one font file at a requested pixel size for both rasterising and shaping, using a single
 * FreeType library that every face in the process shares. FontFace::open loads the face with
 * FreeType, sizes it, and then wraps it in a HarfBuzz font that keeps its own reference to the
 * same face. Faces without outlines are sized by picking a fixed strike, and scale_ records the
 * ratio from that strike to the wanted size. The destructor releases the HarfBuzz font before the
 * FreeType face.
 */
#include "Grelmark/Render/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>

namespace grelmark::render {

FT_Library freetypeLibrary() {
    // The local static is initialised once, on the first call, and C++ makes that initialisation
    // thread-safe; a failed FT_Init_FreeType leaves the library null, so every later open returns
    // nothing.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

std::unique_ptr<FontFace> FontFace::open(const FontFaceSpec& spec, double pixelSize, uint16_t id) {
    FT_Library lib = freetypeLibrary();
    if (!lib || spec.file.empty() || pixelSize <= 0) return nullptr;
    std::unique_ptr<FontFace> f(new FontFace);
    f->id_ = id;
    f->spec_ = spec;
    f->pixelSize_ = pixelSize;
    if (FT_New_Face(lib, spec.file.c_str(), spec.index, &f->face_) != 0) {
        f->face_ = nullptr;
        return nullptr;
    }
    FT_Face face = f->face_;
    f->hasColor_ = FT_HAS_COLOR(face);
    // Strike choice, for example with strikes of 16, 32 and 64 pixels: wanting 24 picks 32 and
    // gives a scale of 0.75, while wanting 100 finds no large enough strike, keeps the largest
    // (64) and gives a scale of 100/64.
    if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
        // Choose the smallest strike at least as large as wanted, else the largest.
        int best = 0;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const double ppem = face->available_sizes[i].y_ppem / 64.0;
            const double bestPpem = face->available_sizes[best].y_ppem / 64.0;
            if ((ppem >= pixelSize && (bestPpem < pixelSize || ppem < bestPpem)) ||
                (bestPpem < pixelSize && ppem > bestPpem))
                best = i;
        }
        if (FT_Select_Size(face, best) != 0) return nullptr;
        const double ppem = face->available_sizes[best].y_ppem / 64.0;
        f->bitmapStrike_ = true;
        f->scale_ = ppem > 0 ? pixelSize / ppem : 1;
    } else if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixelSize * 64)), 72, 72) != 0) {
        return nullptr;
    }
    f->hb_ = hb_ft_font_create_referenced(face);
    if (!f->hb_) return nullptr;
    // FT_LOAD_COLOR is added only for colour faces, so that HarfBuzz loads their colour glyphs
    // too.
    hb_ft_font_set_load_flags(f->hb_,
                              FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | (f->hasColor_ ? FT_LOAD_COLOR : 0));
    return f;
}

FontFace::~FontFace() {
    if (hb_) hb_font_destroy(hb_);
    if (face_) FT_Done_Face(face_);
}

bool FontFace::hasCharacter(char32_t c) const {
    return face_ && FT_Get_Char_Index(face_, FT_ULong(c)) != 0;
}

} // namespace grelmark::render
