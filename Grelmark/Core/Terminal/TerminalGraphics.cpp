// Pictures: the image protocol (APC G), sixel strings (DCS q) and the
// graphics-attribute query (CSI ? Pi ; Pa ; Pv S).
//
// The engine decides where a picture goes and moves the cursor past it; the
// delegate gets the picture itself to draw.

#include "Grelmark/Core/Graphics/EncodedPicture.h"
#include "Grelmark/Core/Graphics/KittyGraphicsPayload.h"
#include "Grelmark/Core/Graphics/PictureInserter.h"
#include "Grelmark/Core/Graphics/SixelDecoder.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>
#include <functional>

namespace grelmark {

namespace {

// Decoded pixels of one inline picture file.
constexpr size_t maxInlinePictureBytes = size_t(256) << 20;

// The cell size a terminal without a window reports.
std::pair<int, int> cellSizeOf(Terminal& terminal) {
    // The delegate's size is used only when both sides are positive. Otherwise, or with no
    // delegate, the fixed 10×16 is returned.
    if (TerminalDelegate* d = terminal.delegate()) {
        if (auto size = d->cellSizeInPixels(terminal); size && size->first > 0 && size->second > 0)
            return *size;
    }
    return {10, 16};
}

// Collects a sixel string and shows the picture at the cursor on unhook.
class SixelHandler final : public DcsHandler {
public:
    // The decoder looks up palette entries through this lambda. An index outside the palette gives
    // nullopt. Each channel keeps its high byte and the three are packed as red, green, blue; for
    // example, a red of 0xFF00 gives 0xFF in the top byte.
    explicit SixelHandler(Terminal& terminal)
        : terminal_(terminal), decoder_([&terminal](int index) -> std::optional<uint32_t> {
              if (index < 0 || size_t(index) >= terminal.palette().colors().size()) return std::nullopt;
              const Color& c = terminal.palette().colors()[size_t(index)];
              return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
          }) {}

    // Each new sixel string starts from a cleared decoder. The introducer's parameters are
    // ignored.
    void hook(ByteSpan, const CsiParams&, uint8_t) override { decoder_.reset(); }
    void put(ByteSpan data) override { decoder_.put(data); }
    void unhook() override {
        auto image = decoder_.finish();
        // A string that fails to decode shows nothing and leaves the cursor where it is.
        if (!image) return;
        if (TerminalDelegate* d = terminal_.delegate())
            d->createImageFromBitmap(terminal_, image->rgba, image->width, image->height);
        // Shown at its own size, or as wide as the screen when it is wider;
        // the cursor ends on the line below it, at the column it started in.
        const PictureScreen screen = PictureInserter::screenOf(terminal_);
        PictureRequest request;
        // The comparison is done in int64_t. For example, with a cell width of 10 and 80 columns
        // the screen is 800 px wide, so a 1000 px picture is sized at 100% width.
        if (int64_t(image->width) > int64_t(screen.cellWidth) * screen.cols)
            request.width = ImageSizeRequest::percent(100);
        PictureInserter(terminal_).insert(image->rgba.data(), image->width, image->height, request, {});
    }

private:
    Terminal& terminal_;
    SixelDecoder decoder_;
};

} // namespace

class TerminalGraphics final : public KittyGraphicsHost {
public:
    // The cache limit and the permission for file transmission both come from the terminal options
    // when the state is built.
    explicit TerminalGraphics(Terminal& terminal)
        : terminal_(terminal), state(terminal.options.kittyImageCacheLimitBytes) {
        state.setFileTransmission(terminal.options.allowImageFileTransmission);
    }

    void sendKittyReply(std::string_view body) override {
        // The reply is framed as APC: the 8-bit C1 byte when 8-bit controls are sent, otherwise
        // ESC _, then closed with the terminal's string terminator.
        std::string reply = terminal_.cc.send8bit ? "\x9f" : "\x1b_";
        reply += body;
        reply += terminal_.st();
        terminal_.sendResponse(reply);
    }

    KittyScreen kittyScreen() override {
        const Buffer& buffer = terminal_.activeBuffer();
        KittyScreen screen;
        screen.cursorCol = buffer.x();
        // The cursor row is an absolute ring row, not a screen row.
        screen.cursorRow = buffer.y() + buffer.yBase();
        screen.yBase = buffer.yBase();
        screen.cols = terminal_.cols;
        screen.rows = terminal_.rows;
        screen.lines = buffer.lines().count();
        screen.isAlternateBuffer = terminal_.isCurrentBufferAlternate();
        screen.cellSize = cellSizeOf(terminal_);
        // The trimmed-line count is always taken from the normal buffer, even while the alternate
        // one is active.
        screen.normalLinesTrimmed = terminal_.getNormalBuffer().totalLinesTrimmed();
        return screen;
    }

    std::optional<KittyPlacementArea> showKittyPicture(const KittyGraphicsPayload& payload, int col,
                                                       int row) override {
        // This assumes the state holds a placement context while it calls this method.
        const KittyPlacementContext& context = *state.placementContext();
        if (TerminalDelegate* d = terminal_.delegate()) {
            if (payload.kind == KittyGraphicsPayload::Kind::rgba) {
                d->createImageFromBitmap(terminal_, *payload.bytes, payload.width, payload.height);
            } else {
                d->createImage(terminal_, *payload.bytes, context.widthRequest, context.heightRequest,
                               context.preserveAspectRatio);
            }
        }
        std::optional<ImageData::Rgba> decoded;
        const uint8_t* pixels = payload.bytes->data();
        // A PNG is decoded with the expected size of width × height × 4 bytes, computed in size_t.
        // If decoding fails, nothing is placed and nullopt goes back to the state.
        if (payload.kind == KittyGraphicsPayload::Kind::png) {
            decoded =
                ImageData::decodePng(*payload.bytes, size_t(payload.width) * size_t(payload.height) * 4);
            if (!decoded) return std::nullopt;
            pixels = decoded->pixels.data();
        }

        Buffer& buffer = terminal_.activeBuffer();
        PictureInserter::Placement placement;
        // A relative placement, or cursor policy 1, leaves the cursor where it is.
        placement.keepCursor = context.isRelative || context.cursorPolicy == 1;
        // A relative placement uses the given column and row. Otherwise the picture goes at the
        // cursor, given in ring coordinates.
        placement.col = context.isRelative ? col : buffer.x();
        placement.row = context.isRelative ? row : buffer.yBase() + buffer.y();
        placement.pixelOffsetX = context.pixelOffsetX;
        placement.pixelOffsetY = context.pixelOffsetY;
        KittySliceTag tag;
        tag.imageId = context.imageId.value_or(0);
        tag.placementId = context.placementId.value_or(0);
        tag.zIndex = context.zIndex;
        tag.pixelOffsetX = context.pixelOffsetX;
        tag.pixelOffsetY = context.pixelOffsetY;
        placement.kitty = tag;
        const PictureRequest request{context.widthRequest, context.heightRequest,
                                     context.preserveAspectRatio};
        const auto placed =
            PictureInserter(terminal_).insert(pixels, payload.width, payload.height, request, placement);
        if (!placed) return std::nullopt;
        // Past the picture: right by its columns, on the line below it.
        if (!placement.keepCursor) buffer.setX(std::clamp(placed->col + placed->cols, 0, terminal_.cols - 1));
        return KittyPlacementArea{placed->col, placed->row, placed->cols, placed->rows};
    }

    void kittyPlacementRemoved(const KittyPlacementRecord& record) override {
        // A slice matches only when its image id, placement id and start column all equal the
        // record's.
        auto match = [&](const ImageSlice& s) {
            return s.kitty && s.kitty->imageId == record.imageId &&
                   s.kitty->placementId == record.placementId && s.col == record.col;
        };
        Buffer& buffer = record.isAlternateBuffer ? terminal_.getAltBuffer() : terminal_.getNormalBuffer();
        bool removed = false;
        // At least one row is searched, even when the record spans none, and rows below 0 are
        // skipped.
        for (int i = std::max(record.row, 0); i < record.row + std::max(record.rows, 1); ++i)
            removed |= LineImages::removeIf(buffer, i, match);
        // Slices that moved away from the record's lines (a scrolled region).
        if (!removed) removeSlices(buffer, 0, buffer.lines().count(), match);
        // The whole screen is repainted, because a slice may have been removed from any row.
        terminal_.updateFullScreen();
    }

    void removeKittySlices(SliceScope scope) override {
        auto kitty = [](const ImageSlice& s) { return s.kitty.has_value(); };
        Buffer& active = terminal_.activeBuffer();
        switch (scope) {
        case SliceScope::screen:
            // The screen scope covers only the visible rows of the active buffer, from yBase to
            // yBase + rows.
            removeSlices(active, active.yBase(), active.yBase() + terminal_.rows, kitty);
            break;
        case SliceScope::normalBuffer:
        case SliceScope::alternateBuffer: {
            Buffer& b =
                scope == SliceScope::normalBuffer ? terminal_.getNormalBuffer() : terminal_.getAltBuffer();
            removeSlices(b, 0, b.lines().count(), kitty);
            break;
        }
        case SliceScope::everywhere:
            removeSlices(terminal_.getNormalBuffer(), 0, terminal_.getNormalBuffer().lines().count(), kitty);
            removeSlices(terminal_.getAltBuffer(), 0, terminal_.getAltBuffer().lines().count(), kitty);
            break;
        }
        terminal_.updateFullScreen();
    }

    static void removeSlices(Buffer& buffer, int first, int last,
                             const std::function<bool(const ImageSlice&)>& match) {
        // The end is clamped to the line count, and the scan stops early once the buffer holds no
        // pictures at all.
        last = std::min(last, buffer.lines().count());
        for (int i = std::max(first, 0); i < last && buffer.hasAnyImages(); ++i)
            LineImages::removeIf(buffer, i, match);
    }

    Terminal& terminal_;
    KittyGraphicsState state;
};

KittyGraphicsState& Terminal::kittyGraphicsState() {
    // The graphics host is created on first use. Until then kittyGraphics() returns null and both
    // clear calls do nothing.
    if (!graphics_) graphics_ = std::make_shared<TerminalGraphics>(*this);
    return graphics_->state;
}

const KittyGraphicsState* Terminal::kittyGraphics() const {
    return graphics_ ? &graphics_->state : nullptr;
}

void Terminal::clearAllKittyImages() {
    if (graphics_) graphics_->state.clearAll(*graphics_);
}

void Terminal::clearKittyImages(bool isAlternateBuffer) {
    if (graphics_) graphics_->state.clearScreen(isAlternateBuffer, *graphics_);
}

void Terminal::handleKittyGraphics(ByteSpan payload) {
    // Called for its side effect, so that graphics_ exists before it is used.
    kittyGraphicsState();
    graphics_->state.handle(payload, *graphics_);
}

void Terminal::showInlinePicture(ByteSpan file, ImageSizeRequest width, ImageSizeRequest height,
                                 bool preserveAspectRatio) {
    // The delegate receives the file before decoding, so it gets it even when the engine cannot
    // decode it.
    if (delegate_) delegate_->createImage(*this, file, width, height, preserveAspectRatio);
    auto picture = ImageData::decodePicture(file, maxInlinePictureBytes);
    if (!picture) {
        log("inline picture dropped: not a PNG, JPEG or GIF file this terminal can decode");
        return;
    }
    PictureInserter(*this).insert(picture->pixels.data(), picture->width, picture->height,
                                  {width, height, preserveAspectRatio}, {});
}

std::unique_ptr<DcsHandler> Terminal::sixelDcsHandler(const CsiParams&) {
    return std::make_unique<SixelHandler>(*this);
}

void Terminal::csiGraphicsAttributes(const CsiParams& pars) {
    // A missing item or action reads as 0.
    const int64_t item = pars.size() > 0 ? pars[0] : 0;
    const int64_t action = pars.size() > 1 ? pars[1] : 0;
    auto reply = [&](int status, const std::string& values) {
        sendResponse(csi() + "?" + std::to_string(item) + ";" + std::to_string(status) + ";" + values + "S");
    };
    // Item 1 is the colour registers: actions 1 to 4 answer status 0, and any other action answers
    // status 2.
    if (item == 1) {
        // Colour registers: fixed, so setting or resetting answers the same number.
        if (action >= 1 && action <= 4) return reply(0, std::to_string(SixelDecoder::colorRegisters));
        return reply(2, "0");
    }
    if (item == 2) {
        // Item 2 is the picture geometry in pixels. Actions 1 to 3 report the screen size as cell
        // size × cols and cell size × rows, each capped at maxSide. Action 4 reports maxSide for
        // both sides.
        const auto [cw, ch] = cellSizeOf(*this);
        const int side = SixelDecoder::maxSide;
        if (action == 1 || action == 2 || action == 3)
            return reply(0, std::to_string(std::min<int64_t>(int64_t(cw) * cols, side)) + ";" +
                                std::to_string(std::min<int64_t>(int64_t(ch) * rows, side)));
        if (action == 4) return reply(0, std::to_string(side) + ";" + std::to_string(side));
        return reply(2, "0");
    }
    // Any other item answers status 1.
    reply(1, "0");
}

} // namespace grelmark
