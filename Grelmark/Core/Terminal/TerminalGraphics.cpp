// Pictures: the image protocol (APC G), sixel strings (DCS q) and the
// graphics-attribute query (CSI ? Pi ; Pa ; Pv S).
//
// The engine decides where a picture goes and moves the cursor past it; the
// delegate gets the picture itself to draw.

#include "Grelmark/Core/Graphics/SixelDecoder.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>

namespace grelmark {

namespace {

// The cell size a terminal without a window reports.
std::pair<int, int> cellSizeOf(Terminal& terminal) {
    if (TerminalDelegate* d = terminal.delegate()) {
        if (auto size = d->cellSizeInPixels(terminal); size && size->first > 0 && size->second > 0)
            return *size;
    }
    return {10, 16};
}

int ceilDiv(int64_t a, int64_t b) {
    return int(std::clamp<int64_t>((a + b - 1) / b, 1, SixelDecoder::maxSide));
}

// Moves the cursor down `rows` lines, scrolling at the bottom margin, to column `col`.
void advancePast(Terminal& terminal, int rows, int col) {
    for (int i = 0; i < rows; ++i)
        terminal.cmdIndex();
    terminal.activeBuffer().setX(std::clamp(col, 0, terminal.cols - 1));
}

// Collects a sixel string and shows the picture at the cursor on unhook.
class SixelHandler final : public DcsHandler {
public:
    explicit SixelHandler(Terminal& terminal)
        : terminal_(terminal), decoder_([&terminal](int index) -> std::optional<uint32_t> {
              if (index < 0 || size_t(index) >= terminal.palette().colors().size()) return std::nullopt;
              const Color& c = terminal.palette().colors()[size_t(index)];
              return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
          }) {}

    void hook(ByteSpan, const CsiParams&, uint8_t) override { decoder_.reset(); }
    void put(ByteSpan data) override { decoder_.put(data); }
    void unhook() override {
        auto image = decoder_.finish();
        if (!image) return;
        if (TerminalDelegate* d = terminal_.delegate())
            d->createImageFromBitmap(terminal_, image->rgba, image->width, image->height);
        // The cursor ends on the line below the picture, at the column it started in.
        const auto [cw, ch] = cellSizeOf(terminal_);
        advancePast(terminal_, ceilDiv(image->height, ch), terminal_.activeBuffer().x());
        terminal_.updateFullScreen();
    }

private:
    Terminal& terminal_;
    SixelDecoder decoder_;
};

} // namespace

class TerminalGraphics final : public KittyGraphicsHost {
public:
    explicit TerminalGraphics(Terminal& terminal)
        : terminal_(terminal), state(terminal.options.kittyImageCacheLimitBytes) {}

    void sendKittyReply(std::string_view body) override {
        std::string reply = terminal_.cc.send8bit ? "\x9f" : "\x1b_";
        reply += body;
        reply += terminal_.st();
        terminal_.sendResponse(reply);
    }

    KittyScreen kittyScreen() override {
        const Buffer& buffer = terminal_.activeBuffer();
        KittyScreen screen;
        screen.cursorCol = buffer.x();
        screen.cursorRow = buffer.y() + buffer.yBase();
        screen.yBase = buffer.yBase();
        screen.cols = terminal_.cols;
        screen.rows = terminal_.rows;
        screen.lines = buffer.lines().count();
        screen.isAlternateBuffer = terminal_.isCurrentBufferAlternate();
        screen.cellSize = cellSizeOf(terminal_);
        return screen;
    }

    std::optional<KittyPlacementArea> showKittyPicture(const KittyGraphicsPayload& payload, int col,
                                                       int row) override {
        Buffer& buffer = terminal_.activeBuffer();
        const KittyPlacementContext& context = *state.placementContext();
        const int savedX = buffer.x(), savedY = buffer.y();
        if (context.isRelative) {
            buffer.setY(std::clamp(row - buffer.yBase(), 0, terminal_.rows - 1));
            buffer.setX(std::clamp(col, 0, terminal_.cols - 1));
        }
        const int x0 = buffer.x();
        const int start = buffer.y() + buffer.yBase();
        if (TerminalDelegate* d = terminal_.delegate()) {
            if (payload.kind == KittyGraphicsPayload::Kind::rgba) {
                d->createImageFromBitmap(terminal_, *payload.bytes, payload.width, payload.height);
            } else {
                d->createImage(terminal_, *payload.bytes, context.widthRequest, context.heightRequest,
                               context.preserveAspectRatio);
            }
        }

        // The cells covered: the requested columns and rows, else the
        // picture's size in cells, keeping its aspect when only one is given.
        const auto [cw, ch] = cellSizeOf(terminal_);
        const int c =
            context.widthRequest.kind == ImageSizeRequest::Kind::cells ? context.widthRequest.value : 0;
        const int r =
            context.heightRequest.kind == ImageSizeRequest::Kind::cells ? context.heightRequest.value : 0;
        double width = c >= 1 ? double(cw) * c : payload.width;
        double height = r >= 1 ? double(ch) * r : payload.height;
        if (context.preserveAspectRatio && payload.width > 0 && payload.height > 0) {
            const double aspect = double(payload.width) / payload.height;
            if (c >= 1 && r < 1) height = width / aspect;
            if (r >= 1 && c < 1) width = aspect * height;
        }
        const int spanCols = std::max(1, ceilDiv(int64_t(width) + context.pixelOffsetX, cw));
        const int spanRows = std::max(1, ceilDiv(int64_t(height) + context.pixelOffsetY, ch));

        if (context.isRelative || context.cursorPolicy == 1) {
            buffer.setX(savedX);
            buffer.setY(savedY);
        } else {
            // Past the picture: right by its columns, down by its rows.
            advancePast(terminal_, spanRows, x0 + spanCols);
        }
        terminal_.updateFullScreen();
        return KittyPlacementArea{x0, start, spanCols, spanRows};
    }

    Terminal& terminal_;
    KittyGraphicsState state;
};

KittyGraphicsState& Terminal::kittyGraphicsState() {
    if (!graphics_) graphics_ = std::make_shared<TerminalGraphics>(*this);
    return graphics_->state;
}

void Terminal::clearAllKittyImages() {
    if (graphics_) graphics_->state.clearAll(*graphics_);
}

void Terminal::clearKittyImages(bool isAlternateBuffer) {
    if (graphics_) graphics_->state.clearScreen(isAlternateBuffer, *graphics_);
}

void Terminal::handleKittyGraphics(ByteSpan payload) {
    kittyGraphicsState();
    graphics_->state.handle(payload, *graphics_);
}

std::unique_ptr<DcsHandler> Terminal::sixelDcsHandler(const CsiParams&) {
    return std::make_unique<SixelHandler>(*this);
}

void Terminal::csiGraphicsAttributes(const CsiParams& pars) {
    const int64_t item = pars.size() > 0 ? pars[0] : 0;
    const int64_t action = pars.size() > 1 ? pars[1] : 0;
    auto reply = [&](int status, const std::string& values) {
        sendResponse(csi() + "?" + std::to_string(item) + ";" + std::to_string(status) + ";" + values + "S");
    };
    if (item == 1) {
        // Colour registers: fixed, so setting or resetting answers the same number.
        if (action >= 1 && action <= 4) return reply(0, std::to_string(SixelDecoder::colorRegisters));
        return reply(2, "0");
    }
    if (item == 2) {
        const auto [cw, ch] = cellSizeOf(*this);
        const int side = SixelDecoder::maxSide;
        if (action == 1 || action == 2 || action == 3)
            return reply(0, std::to_string(std::min<int64_t>(int64_t(cw) * cols, side)) + ";" +
                                std::to_string(std::min<int64_t>(int64_t(ch) * rows, side)));
        if (action == 4) return reply(0, std::to_string(side) + ";" + std::to_string(side));
        return reply(2, "0");
    }
    reply(1, "0");
}

} // namespace grelmark
