#pragma once
// The terminal's opened faces: the primary face in its four styles, the
// fallback chain, and faces found per character for anything else; the cell
// grid derived from the primary face; and the choice of face for each
// grapheme cluster.

#include "Grelmark/Render/FontFace.h"
#include "Grelmark/Render/FontResolver.h"
#include "Grelmark/Render/RowDrawData.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace grelmark::render {

// Bold and italic as an index into the styled faces.
enum FontStyleBits : uint8_t { styleBold = 1, styleItalic = 2 };

struct FaceChoice {
    uint16_t face = 0;
    // Drawn emboldened or slanted because the face has no such style.
    bool syntheticBold = false;
    bool syntheticItalic = false;
    friend bool operator==(const FaceChoice&, const FaceChoice&) = default;
};

class FontSet {
public:
    // `scale` is the display's device pixels per logical pixel; `dpi` the
    // logical resolution (96 on the Linux desktop).  `fontConfig` null: the
    // current fontconfig configuration.
    FontSet(const FontRequest& request, double scale = 1, double dpi = 96, FcConfig* fontConfig = nullptr);
    ~FontSet();

    bool valid() const { return !faces_.empty(); }
    const CellMetrics& metrics() const { return metrics_; }
    const ResolvedFonts& resolved() const { return resolved_; }
    double pixelSize() const { return pixelSize_; }

    FontFace& face(uint16_t id) { return *faces_[id]; }
    const FontFace& face(uint16_t id) const { return *faces_[id]; }

    // The face for a cluster of scalars in the given style.  Emoji
    // presentation prefers a colour face; otherwise the first face of the
    // chain that has every scalar, then fontconfig's choice for the first.
    FaceChoice faceFor(const char32_t* scalars, size_t count, uint8_t style);

private:
    uint16_t addFace(const FontFaceSpec& spec);
    std::optional<uint16_t> faceForCharacter(char32_t c, bool color);
    FaceChoice chooseFace(const char32_t* scalars, size_t count, uint8_t style);
    void computeMetrics();

    FontResolver resolver_;
    ResolvedFonts resolved_;
    double pixelSize_ = 0;
    std::vector<std::unique_ptr<FontFace>> faces_;
    std::array<uint16_t, 4> styled_{}; // by style bits
    std::vector<uint16_t> chain_;      // fallbacks, in order
    std::optional<uint16_t> colorFace_;
    std::unordered_map<std::string, uint16_t> byFile_; // file + index -> face
    std::unordered_map<uint64_t, std::optional<uint16_t>> perCharacter_;
    // Single-scalar choices: ASCII in a table, the rest in a map.
    std::array<std::array<int32_t, 128>, 4> asciiChoice_{};
    std::unordered_map<uint32_t, FaceChoice> choiceCache_;
    CellMetrics metrics_;
};

} // namespace grelmark::render
