#pragma once
// The pictures of one row as quads: the slices on the line and the cells of
// virtual placements (placeholder characters), each naming its pixels and
// the part of them it shows.
//
// Layers draw in this order around the text: `belowText` after the
// backgrounds, then the text and its decorations, then `placeholder`,
// `aboveText` and `picture`.  Within a layer quads keep the order of their
// z-index.

#include "Grelmark/Core/Graphics/KittyPlaceholder.h"
#include "Grelmark/Render/RowDrawData.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace grelmark {
class BufferLine;
class KittyGraphicsState;
} // namespace grelmark

namespace grelmark::render {

// Premultiplied RGBA pixels, kept alive by `owner`.  `key` is unique for
// these pixels for the process's lifetime: textures are cached by it.
struct ImagePixels {
    uint64_t key = 0;
    int width = 0;
    int height = 0;
    const uint8_t* rgba = nullptr;
    std::shared_ptr<const void> owner;
};

class ImageQuadBuilder {
public:
    // Slices on `line`, drawn at the cell size `m`.
    void addSlices(const BufferLine& line, const CellMetrics& m, std::vector<ImageQuad>& out);
    // The part of a virtual placement one placeholder cell shows; nothing
    // when its image or placement is unknown.
    void addPlaceholder(const KittyPlaceholderCell& cell, const KittyGraphicsState& state,
                        const CellMetrics& m, std::vector<ImageQuad>& out);
    // Orders a row's quads by layer and z-index.
    static void sort(std::vector<ImageQuad>& quads);
    // Changes whenever the image store changes in a way placeholder cells
    // show (images or placements added, replaced or dropped): rows drawn
    // before are stale then, though their lines did not change.
    static uint64_t storeStamp(const KittyGraphicsState* state);

private:
    std::optional<ImagePixels> kittyPixels(const KittyGraphicsState& state, uint32_t imageId);
    // PNG images of the store, decoded once, by the store's generation.
    std::unordered_map<uint64_t, std::shared_ptr<const std::vector<uint8_t>>> decoded_;
};

} // namespace grelmark::render
