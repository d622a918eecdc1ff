#pragma once
// The control keys of an image-protocol command: the comma-separated
// key=value pairs before the first ';' of an APC G string.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <cstdint>
#include <optional>

namespace grelmark {

struct KittyGraphicsControl {
    char action = 't';
    int suppressResponses = 0;
    int format = 32;
    char transmission = 'd';
    int width = 0;
    int height = 0;
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    int dataSize = 0;
    int dataOffset = 0;
    std::optional<uint32_t> imageId;
    std::optional<uint32_t> imageNumber;
    std::optional<uint32_t> placementId;
    std::optional<uint32_t> parentImageId;
    std::optional<uint32_t> parentPlacementId;
    int offsetH = 0;
    int offsetV = 0;
    int pixelOffsetX = 0;
    int pixelOffsetY = 0;
    int unicodePlaceholder = 0;
    int zIndex = 0;
    int more = 0;
    std::optional<char> compression;
    int columns = 0;
    int rows = 0;
    int cursorPolicy = 0;
    std::optional<char> deleteMode;
};

// Integers saturate at the limits of int; ids take only values that fit 32
// bits unsigned.  Pairs without '=' or with non-ASCII bytes are skipped; a
// later pair with the same key wins.  `more` is forced to 0 unless the data
// comes directly.
KittyGraphicsControl parseKittyGraphicsControl(ByteSpan text);

} // namespace grelmark
