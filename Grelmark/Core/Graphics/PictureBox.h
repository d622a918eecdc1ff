#pragma once
// Where a picture goes: its size in device pixels from what the program
// asked for, and the scaled copy of its pixels at that size.

#include "Grelmark/Core/Terminal/ImageSizeRequest.h"

#include <cstdint>
#include <vector>

namespace grelmark {

struct PictureRequest {
    ImageSizeRequest width;
    ImageSizeRequest height;
    bool preserveAspectRatio = true;
};

// The screen the picture is sized against, in device pixels.
struct PictureScreen {
    int cellWidth = 10;
    int cellHeight = 16;
    int cols = 80;
    int rows = 24;
};

// The box the picture takes and, inside it, the rectangle its pixels fill
// (smaller than the box when both sides were asked for and the aspect ratio
// is kept: the picture is centred and the rest stays transparent).
struct PictureBox {
    int width = 0;
    int height = 0;
    int fillX = 0;
    int fillY = 0;
    int fillWidth = 0;
    int fillHeight = 0;
};

class PictureSizing {
public:
    // Sides are clamped to 1..maxSide.
    static constexpr int maxSide = 10000;

    static PictureBox box(int naturalWidth, int naturalHeight, const PictureRequest& request,
                          const PictureScreen& screen);

    // `rgba` (width * height * 4, premultiplied) drawn into a box.width x
    // box.height canvas at the fill rectangle, averaging when it shrinks and
    // interpolating when it grows.
    static std::vector<uint8_t> scale(const uint8_t* rgba, int width, int height, const PictureBox& box);
};

} // namespace grelmark
