/*
 * Builds the terminal's working fonts from one FontRequest and answers which opened face should
 * draw each cluster of characters. The constructor resolves the specs, opens the primary, then the
 * styled faces and the fallback chain, giving each open face an id equal to its index in faces_,
 * and then measures the cell from the primary. chooseFace tries a colour face for emoji
 * presentation first, then the styled face, then the chain, then a face from fontconfig for the
 * first character. faceFor puts caches in front of chooseFace for single characters.
 */
#include "Grelmark/Render/FontSet.h"

#include "Grelmark/Render/BoxDrawingRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace grelmark::render {

namespace {

bool wantsEmojiPresentation(const char32_t* s, size_t n) {
    // Reads s[0] without checking, so n must be at least 1.
    const char32_t base = s[0];
    bool selectorText = false;
    for (size_t i = 1; i < n; ++i) {
        // Any of these scalars after the base decides emoji presentation at once, even when a text
        // selector appears elsewhere in the cluster.
        if (s[i] == 0xFE0F || s[i] == 0x200D || (s[i] >= 0x1F3FB && s[i] <= 0x1F3FF)) return true;
        if (s[i] == 0xFE0E) selectorText = true;
    }
    if (selectorText) return false;
    if (base >= 0x1F1E6 && base <= 0x1F1FF) return true; // regional indicators (flags)
    return u_hasBinaryProperty(UChar32(base), UCHAR_EMOJI_PRESENTATION);
}

// Scalars that a face need not have: joiners and selectors are handled by
// the shaper or dropped.
bool ignorable(char32_t c) {
    return c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

} // namespace

FontSet::FontSet(const FontRequest& request, double scale, double dpi, FcConfig* fontConfig)
    : resolver_(fontConfig) {
    // -1 marks an ASCII choice that has not been computed yet; packed choices are never negative.
    for (auto& table : asciiChoice_)
        table.fill(-1);
    resolved_ = resolver_.resolve(request);
    const double points = request.pointSize > 0 ? request.pointSize : 13;
    // Glyphs must fit an atlas page: beyond a few hundred pixels a cell is a mistake.
    pixelSize_ = std::clamp(points * (dpi > 0 ? dpi : 96) / 72.0 * (scale > 0 ? scale : 1), 1.0, 1024.0);
    const uint16_t primary = addFace(resolved_.primary);
    // If the primary cannot be opened, nothing else is set up: no styled faces, no chain and no
    // metrics.
    if (faces_.empty()) return;
    styled_.fill(primary);
    const FontFaceSpec* styles[4] = {&resolved_.primary, &resolved_.bold, &resolved_.italic,
                                     &resolved_.boldItalic};
    for (int s = 1; s < 4; ++s)
        styled_[size_t(s)] = addFace(*styles[s]);
    for (const FontFaceSpec& spec : resolved_.fallbacks) {
        const uint16_t id = addFace(spec);
        // A fallback that failed to open gets id 0, the primary, and is left out of the chain.
        if (id == primary) continue;
        chain_.push_back(id);
        if (faces_[id]->hasColor() && !colorFace_) colorFace_ = id;
    }
    computeMetrics();
}

FontSet::~FontSet() = default;

uint16_t FontSet::addFace(const FontFaceSpec& spec) {
    // Faces are keyed by file and index, so specs that differ only in flags share one opened face.
    const std::string key = spec.file + "#" + std::to_string(spec.index);
    if (auto it = byFile_.find(key); it != byFile_.end()) return it->second;
    auto face = FontFace::open(spec, pixelSize_, uint16_t(faces_.size()));
    // Id 0 is always the primary, because it is the first face added; the constructor stops if it
    // fails.
    if (!face) return 0; // the primary stands in
    const uint16_t id = face->id();
    faces_.push_back(std::move(face));
    byFile_.emplace(key, id);
    return id;
}

void FontSet::computeMetrics() {
    FT_Face f = faces_[styled_[0]]->ftFace();
    // y_scale is 16.16 fixed point and gives 26.6 pixels, so dividing by 65536 and then by 64
    // turns font units into pixels.
    const double yScale = f->size->metrics.y_scale / 65536.0 / 64.0; // font units -> pixels
    double ascender = f->ascender * yScale, descender = -f->descender * yScale;
    double lineHeight = f->height * yScale;
    // Faces without outlines have no font-unit metrics, so the strike's size metrics are used
    // instead.
    if (!FT_IS_SCALABLE(f)) {
        ascender = f->size->metrics.ascender / 64.0;
        descender = -f->size->metrics.descender / 64.0;
        lineHeight = f->size->metrics.height / 64.0;
    }
    lineHeight = std::max(lineHeight, ascender + descender);
    double advance = pixelSize_ * 0.6;
    if (FT_UInt glyph = FT_Get_Char_Index(f, 'M'); glyph && FT_Load_Glyph(f, glyph, FT_LOAD_NO_HINTING) == 0)
        advance = f->glyph->linearHoriAdvance / 65536.0;
    CellMetrics m;
    m.cellWidth = std::max(1, int(std::lround(advance)));
    m.cellHeight = std::max(1, int(std::lround(lineHeight)));
    // Spare height is split evenly above and below the glyphs: with a 20-pixel cell, ascender 14
    // and descender 4, the baseline is 14 + (20 − 18) / 2 = 15.
    m.baseline =
        std::clamp(int(std::lround(ascender + (m.cellHeight - ascender - descender) / 2)), 0, m.cellHeight);
    const double underlineThickness = std::max(1.0, f->underline_thickness * yScale);
    m.underlineThickness = std::max(1, int(std::lround(underlineThickness)));
    // underline_position is negative below the baseline, so negating it gives a downward offset,
    // which is kept at least one pixel.
    const int underlineCentre = m.baseline + std::max(1, int(std::lround(-f->underline_position * yScale)));
    m.underlinePosition = std::clamp(underlineCentre - m.underlineThickness / 2, 0,
                                     std::max(0, m.cellHeight - m.underlineThickness));
    double strikeCentre = ascender * 0.3; // above the baseline
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        os2 && os2->yStrikeoutPosition > 0)
        strikeCentre = (os2->yStrikeoutPosition + os2->yStrikeoutSize / 2.0) * yScale;
    // Both the strikeout line and the underline are clamped so that a line of underline thickness
    // stays inside the cell.
    m.strikePosition = std::clamp(int(std::lround(m.baseline - strikeCentre)) - m.underlineThickness / 2, 0,
                                  std::max(0, m.cellHeight - m.underlineThickness));
    m.boxThickness = BoxDrawingRenderer::lightThicknessFor(m.cellWidth, m.cellHeight, underlineThickness);
    metrics_ = m;
}

std::optional<uint16_t> FontSet::faceForCharacter(char32_t c, bool color) {
    const uint64_t key = (uint64_t(c) << 1) | (color ? 1 : 0);
    if (auto it = perCharacter_.find(key); it != perCharacter_.end()) return it->second;
    std::optional<uint16_t> id;
    if (auto spec = resolver_.faceForCharacter(c, color)) {
        const size_t before = faces_.size();
        const uint16_t added = addFace(*spec);
        // A spec is accepted only if a new face opened, or the id found already holds that same
        // file; otherwise a failed open, which returns 0, would wrongly hand back the primary.
        if (faces_.size() > before || (added != 0 && faces_[added]->spec().file == spec->file)) id = added;
    }
    perCharacter_.emplace(key, id);
    return id;
}

FaceChoice FontSet::chooseFace(const char32_t* s, size_t n, uint8_t style) {
    // Only the bold and italic bits select among the four styled faces.
    style &= 3;
    auto hasAll = [&](const FontFace& face) {
        for (size_t i = 0; i < n; ++i)
            if (!ignorable(s[i]) && !face.hasCharacter(s[i])) return false;
        return true;
    };
    // A face that is not the styled one is emboldened or slanted when needed.
    auto synthetic = [&](uint16_t id) {
        FaceChoice choice{id, false, false};
        // The styled face uses the synthetic flags resolved for it. Any other face gets them
        // straight from the style, except colour faces, which are never emboldened or slanted.
        if (id == styled_[style]) {
            const FontFaceSpec* styles[4] = {&resolved_.primary, &resolved_.bold, &resolved_.italic,
                                             &resolved_.boldItalic};
            choice.syntheticBold = styles[style]->syntheticBold;
            choice.syntheticItalic = styles[style]->syntheticItalic;
        } else if (!faces_[id]->hasColor()) {
            choice.syntheticBold = (style & styleBold) != 0;
            choice.syntheticItalic = (style & styleItalic) != 0;
        }
        return choice;
    };
    if (wantsEmojiPresentation(s, n)) {
        // The emoji path looks only at the first scalar of the cluster.
        if (colorFace_ && faces_[*colorFace_]->hasCharacter(s[0])) return FaceChoice{*colorFace_};
        if (auto id = faceForCharacter(s[0], true); id && faces_[*id]->hasColor()) {
            if (!colorFace_) colorFace_ = *id; // asked first for the next emoji
            return FaceChoice{*id};
        }
    }
    // The styled face and the chain must each have every non-ignorable scalar, so a cluster is
    // never split across faces.
    if (hasAll(*faces_[styled_[style]])) return synthetic(styled_[style]);
    for (uint16_t id : chain_)
        if (hasAll(*faces_[id])) return synthetic(id);
    if (auto id = faceForCharacter(s[0], false); id && faces_[*id]->hasCharacter(s[0])) {
        // A face fontconfig found joins the end of the chain, so that the
        // characters near this one do not each ask fontconfig again.
        if (*id != styled_[0] && std::find(chain_.begin(), chain_.end(), *id) == chain_.end())
            chain_.push_back(*id);
        return synthetic(*id);
    }
    return synthetic(styled_[style]); // the primary's missing-glyph box
}

FaceChoice FontSet::faceFor(const char32_t* s, size_t n, uint8_t style) {
    style &= 3;
    if (n == 1) {
        const char32_t c = s[0];
        if (c < 128) {
            // ASCII choices are stored in a flat table per style: the face id sits in the low 16
            // bits, and synthetic bold and italic in bits 16 and 17.
            int32_t& cached = asciiChoice_[style][c];
            if (cached < 0) {
                FaceChoice choice = chooseFace(s, 1, style);
                cached = int32_t(choice.face) | (choice.syntheticBold ? 0x10000 : 0) |
                         (choice.syntheticItalic ? 0x20000 : 0);
            }
            return FaceChoice{uint16_t(cached & 0xffff), (cached & 0x10000) != 0, (cached & 0x20000) != 0};
        }
        // Code points fit in 21 bits, so the style is placed at bit 24 without overlapping them.
        const uint32_t key = uint32_t(c) | (uint32_t(style) << 24);
        if (auto it = choiceCache_.find(key); it != choiceCache_.end()) return it->second;
        FaceChoice choice = chooseFace(s, 1, style);
        choiceCache_.emplace(key, choice);
        return choice;
    }
    // Clusters of more than one scalar are chosen again each time, with no cache.
    return chooseFace(s, n, style);
}

} // namespace grelmark::render
