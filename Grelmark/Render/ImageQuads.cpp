/*
 * Builds a row's image quads from two sources: picture slices stored on a buffer line, and Kitty
 * placeholder cells that each show part of a virtual placement. A quad names its rectangle in row
 * pixels, the source rectangle in picture pixels, and the pixels with a key and an owner that
 * keeps them alive. `kittyPixels` supplies placeholder pixels. It passes raw RGBA through and
 * decodes PNG payloads once per image generation into `decoded_`. `storeStamp` fingerprints the
 * store and `sort` orders the quads; both are static.
 */
#include "Grelmark/Render/ImageQuads.h"

#include "Grelmark/Core/Graphics/KittyGraphicsPayload.h"
#include "Grelmark/Core/Graphics/KittyGraphicsState.h"
#include "Grelmark/Core/Graphics/LinePicture.h"

#include <algorithm>

namespace grelmark::render {

namespace {

// Keys of the image store's pixels, apart from the line pictures' ids.
constexpr uint64_t storeKeyBit = uint64_t(1) << 63;

// Copies the owner too, so the quad keeps its pixels alive after the line or store lets go.
void setPixels(ImageQuad& q, const ImagePixels& p) {
    q.key = p.key;
    q.pictureWidth = p.width;
    q.pictureHeight = p.height;
    q.rgba = p.rgba;
    q.owner = p.owner;
}

} // namespace

void ImageQuadBuilder::addSlices(const BufferLine& line, const CellMetrics& m, std::vector<ImageQuad>& out) {
    if (!line.hasImages()) return;
    for (const ImageCell& cell : *line.images) {
        const ImageSlice& s = LineImages::sliceOf(cell);
        if (!s.picture || s.sourceRows <= 0) continue;
        const LinePicture& p = *s.picture;
        // Drawn at another cell size than it was cut for: scaled by the ratio.
        const float fx = float(m.cellWidth) / float(std::max(s.cellWidth, 1));
        const float fy = float(m.cellHeight) / float(std::max(s.cellHeight, 1));
        ImageQuad q;
        // Pixel offsets are part of the picture (a transparent margin).
        q.x = float(s.col * m.cellWidth);
        q.y = 0;
        q.width = float(p.width()) * fx;
        // Capped at one cell so that a slice never draws into the next row.
        q.height = std::min(float(s.sourceRows) * fy, float(m.cellHeight));
        q.sourceX = 0;
        // The slice shows rows `sourceTop` to `sourceTop` + `sourceRows` of the picture, across
        // its full width.
        q.sourceY = float(s.sourceTop);
        q.sourceWidth = float(p.width());
        q.sourceHeight = float(s.sourceRows);
        // Non-kitty slices keep the quad's default layer and z-index; a negative kitty z-index
        // puts the picture under the text.
        if (s.kitty) {
            q.layer = s.kitty->zIndex < 0 ? ImageLayer::belowText : ImageLayer::aboveText;
            q.zIndex = s.kitty->zIndex;
        }
        setPixels(q, {p.id(), p.width(), p.height(), p.rgba().data(), s.picture});
        out.push_back(std::move(q));
    }
}

std::optional<ImagePixels> ImageQuadBuilder::kittyPixels(const KittyGraphicsState& state, uint32_t imageId) {
    auto it = state.images().find(imageId);
    if (it == state.images().end()) return std::nullopt;
    const KittyGraphicsImage& image = it->second;
    const KittyGraphicsPayload& payload = image.payload;
    if (!payload.bytes) return std::nullopt;
    // The key follows the image's generation; the top bit keeps it apart from picture ids.
    const uint64_t key = storeKeyBit | image.generation;
    // Raw RGBA is used in place, with the payload buffer as owner.
    if (payload.kind == KittyGraphicsPayload::Kind::rgba)
        return ImagePixels{key, payload.width, payload.height, payload.bytes->data(), payload.bytes};
    auto found = decoded_.find(image.generation);
    if (found == decoded_.end()) {
        // Images the store dropped are forgotten here too.
        std::erase_if(decoded_, [&](const auto& entry) {
            return std::none_of(state.images().begin(), state.images().end(),
                                [&](const auto& stored) { return stored.second.generation == entry.first; });
        });
        // The expected size is width x height x 4 bytes. A failed decode is not cached, so a later
        // call tries it again.
        auto rgba = ImageData::decodePng(*payload.bytes, size_t(payload.width) * size_t(payload.height) * 4);
        if (!rgba) return std::nullopt;
        found = decoded_
                    .emplace(image.generation,
                             std::make_shared<const std::vector<uint8_t>>(std::move(rgba->pixels)))
                    .first;
    }
    return ImagePixels{key, payload.width, payload.height, found->second->data(), found->second};
}

void ImageQuadBuilder::addPlaceholder(const KittyPlaceholderCell& cell, const KittyGraphicsState& state,
                                      const CellMetrics& m, std::vector<ImageQuad>& out) {
    // The virtual placement: the one with the cell's placement id, or any
    // virtual placement of the image when the cell names none.
    const KittyPlacementRecord* placement = nullptr;
    const auto& placements = state.placements();
    // Placements are ordered by image id, then placement id. Starting from placement 0 reaches the
    // image's first one, and the loop ends when the image id changes. When the cell names no
    // placement, the first virtual placement wins.
    for (auto it = placements.lower_bound({cell.imageId, 0});
         it != placements.end() && it->first.imageId == cell.imageId; ++it) {
        if (!it->second.isVirtual) continue;
        if (cell.placementId == 0 || it->first.placementId == cell.placementId) {
            placement = &it->second;
            break;
        }
    }
    if (!placement) return;
    const auto pixels = kittyPixels(state, cell.imageId);
    if (!pixels || pixels->width < 1 || pixels->height < 1) return;
    const float cw = float(m.cellWidth), ch = float(m.cellHeight);
    // Without a size the placement takes the image's own size in cells.
    const int cols =
        placement->cols > 0 ? placement->cols : int((pixels->width + m.cellWidth - 1) / m.cellWidth);
    const int rows =
        placement->rows > 0 ? placement->rows : int((pixels->height + m.cellHeight - 1) / m.cellHeight);
    // The whole placement in row pixels, the image fitted into it keeping
    // its aspect ratio and centred.
    const float px = (float(cell.col) - float(cell.placeholderCol)) * cw;
    const float py = -float(cell.placeholderRow) * ch;
    const float pw = float(cols) * cw, ph = float(rows) * ch;
    // Scaled to fit and centred. A 3x2 placement of 10x20 cells is 30x40; a 60x60 image gets k
    // 0.5, giving 30x30 with fy = py + 5.
    const float k = std::min(pw / float(pixels->width), ph / float(pixels->height));
    const float fw = float(pixels->width) * k, fh = float(pixels->height) * k;
    const float fx = px + (pw - fw) / 2, fy = py + (ph - fh) / 2;
    // This cell's share of it.
    const float x0 = std::max(fx, float(cell.col) * cw), x1 = std::min(fx + fw, float(cell.col + 1) * cw);
    const float y0 = std::max(fy, 0.f), y1 = std::min(fy + fh, ch);
    // Cells wholly in the margin left by the centring draw nothing.
    if (x1 <= x0 || y1 <= y0) return;
    ImageQuad q;
    q.layer = ImageLayer::placeholder;
    q.zIndex = placement->zIndex;
    q.x = x0;
    q.y = y0;
    q.width = x1 - x0;
    q.height = y1 - y0;
    // Dividing by k maps the clipped rectangle back to image pixels.
    q.sourceX = (x0 - fx) / k;
    q.sourceY = (y0 - fy) / k;
    q.sourceWidth = (x1 - x0) / k;
    q.sourceHeight = (y1 - y0) / k;
    setPixels(q, *pixels);
    out.push_back(std::move(q));
}

uint64_t ImageQuadBuilder::storeStamp(const KittyGraphicsState* state) {
    // No store gives 0.
    if (!state) return 0;
    // Each value is folded in by xor, then multiply.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(state->images().size());
    mix(state->placements().size());
    mix(state->nextImageId());
    mix(state->nextPlacementId());
    mix(state->totalImageBytes());
    for (const auto& [key, record] : state->placements())
        if (record.isVirtual) mix(uint64_t(key.imageId) << 32 | key.placementId);
    return h;
}

void ImageQuadBuilder::sort(std::vector<ImageQuad>& quads) {
    // The sort is stable, so quads with equal layer and z-index keep the order they were added in;
    // layers compare by their enum order.
    std::stable_sort(quads.begin(), quads.end(), [](const ImageQuad& a, const ImageQuad& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.zIndex < b.zIndex;
    });
}

} // namespace grelmark::render
