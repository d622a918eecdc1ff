/*
 * Pictures of RGBA pixels, each counted against one process-wide byte budget: make reserves a
 * picture's bytes before building it and the destructor gives them back, while fits only checks
 * without reserving. LineImages hangs slices of pictures on buffer lines: attach first drops the
 * slices the new one replaces, through removeIf, then trims the line's list to its cap.
 */
#include "Grelmark/Core/Graphics/LinePicture.h"

#include <algorithm>

namespace grelmark {

namespace {

// Shared by every picture and changed atomically, so pictures made or freed on different threads
// keep the count right.
std::atomic<size_t> bytesInUse_{0};
std::atomic<uint64_t> nextId_{1};

} // namespace

std::shared_ptr<const LinePicture> LinePicture::make(int width, int height, std::vector<uint8_t> rgba) {
    if (width < 1 || height < 1 || rgba.size() != size_t(width) * size_t(height) * 4) return nullptr;
    const size_t bytes = rgba.size();
    size_t used = bytesInUse_.load();
    do {
        // The min keeps the subtraction from wrapping when the count is over budget. Example: with
        // a budget of 100 and 90 used, 20 bytes are refused because 20 > 10. A failed exchange
        // reloads used, so the check is repeated against the current count.
        if (bytes > budgetBytes - std::min(used, budgetBytes)) return nullptr;
    } while (!bytesInUse_.compare_exchange_weak(used, used + bytes));
    return std::shared_ptr<const LinePicture>(new LinePicture(nextId_++, width, height, std::move(rgba)));
}

bool LinePicture::fits(size_t bytes) {
    const size_t used = bytesInUse_.load();
    return bytes <= budgetBytes - std::min(used, budgetBytes);
}

size_t LinePicture::bytesInUse() {
    return bytesInUse_.load();
}

LinePicture::LinePicture(uint64_t id, int width, int height, std::vector<uint8_t> rgba)
    : id_(id), width_(width), height_(height), rgba_(std::move(rgba)) {}

LinePicture::~LinePicture() {
    bytesInUse_ -= rgba_.size();
}

namespace LineImages {

// Every image on a line is taken to be an ImageSlice.
const ImageSlice& sliceOf(const ImageCell& cell) {
    return *static_cast<const ImageSlice*>(cell.image.get());
}

void attach(Buffer& buffer, int index, ImageSlice slice) {
    BufferLine* line = index >= 0 && index < buffer.lines().count() ? &buffer.lines()[index] : nullptr;
    if (!line) return;
    // A picture replaces the pictures it covers completely; a placement of
    // the image protocol replaces only earlier slices of the same placement.
    const int left = slice.col, right = slice.col + slice.cols;
    removeIf(buffer, index, [&](const ImageSlice& old) {
        const bool covered = old.col >= left && old.col + old.cols <= right;
        if (!slice.kitty) return covered && !old.kitty;
        return covered && old.kitty && old.kitty->imageId == slice.kitty->imageId &&
               old.kitty->placementId == slice.kitty->placementId;
    });
    // Drops the oldest slices from the front. Example: with maxPerLine 8 and 8 slices present, one
    // goes, leaving 8 after the attach.
    if (line->images && line->images->size() >= maxPerLine) {
        const auto drop = long(line->images->size() - maxPerLine + 1);
        line->images->erase(line->images->begin(), line->images->begin() + drop);
    }
    ImageCell cell;
    cell.width = slice.cols;
    cell.height = 1;
    cell.image = std::make_shared<const ImageSlice>(std::move(slice));
    buffer.attachImage(std::move(cell), index);
    line->touch();
}

bool removeIf(Buffer& buffer, int index, const std::function<bool(const ImageSlice&)>& match) {
    BufferLine* line = buffer.lines().find(index);
    if (!line || !line->hasImages()) return false;
    auto& images = *line->images;
    const auto matching = std::count_if(images.begin(), images.end(),
                                        [&](const ImageCell& cell) { return match(sliceOf(cell)); });
    if (matching == 0) return false;
    // When every slice matches, the buffer clears the line's images as a whole.
    if (size_t(matching) == images.size()) {
        buffer.clearImagesFromLine(index);
        return true;
    }
    std::erase_if(images, [&](const ImageCell& cell) { return match(sliceOf(cell)); });
    line->touch();
    return true;
}

} // namespace LineImages

} // namespace grelmark
