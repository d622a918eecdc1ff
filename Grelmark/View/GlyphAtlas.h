#pragma once
// Cell glyphs rasterised once into one RGBA atlas image for the OpenGL path.
// Glyphs are drawn in white by the same QPainter code as the CPU path, so the
// two paths show the same shapes; a glyph whose pixels are all grey is tinted
// with the text colour by the shader, a colour glyph (emoji) is drawn as it is.

#include "Grelmark/View/ViewFont.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace grelmark {

class Terminal;

class GlyphAtlas {
public:
    struct Slot {
        int16_t x = 0, y = 0, w = 0, h = 0; // atlas pixels
        int16_t left = 0;                   // from the cell's left edge to the slot's, in device pixels
        bool colour = false;
    };

    static constexpr int size = 2048;

    // `scale` is the device pixel ratio the glyphs are drawn for.
    void reset(const ViewFont* font, double scale);

    // The glyph's slot, rasterised on first use; none when it draws nothing
    // or the atlas is full (then `full()` is true until reset()).
    std::optional<Slot> slot(const Terminal& terminal, int32_t code, int width, int variant);

    bool full() const { return full_; }
    const QImage& image() const { return image_; }
    // The rows [dirtyTop, dirtyBottom) changed since the last upload.
    int dirtyTop() const { return dirtyTop_; }
    int dirtyBottom() const { return dirtyBottom_; }
    void markUploaded() { dirtyTop_ = size, dirtyBottom_ = 0; }

private:
    const ViewFont* font_ = nullptr;
    double scale_ = 1;
    QImage image_;
    QImage scratch_;
    std::unordered_map<uint64_t, std::optional<Slot>> slots_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    bool full_ = false;
    int dirtyTop_ = size, dirtyBottom_ = 0;
};

} // namespace grelmark
