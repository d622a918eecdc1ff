/*
 * Runs image-protocol commands for a terminal and keeps the images and placements they create.
 * handle splits a command into control text and a base64 payload, joins chunked transfers in
 * pending_, and passes the finished command to process. process answers queries or calls transmit,
 * put or deleteCommand. load turns a transfer into either premultiplied RGBA or a still-encoded
 * PNG. store keeps the result in imagesById_, and byAccess_ orders images by last use so
 * enforceCacheLimit can evict against the byte and count limits. Placements live in
 * placementsByKey_, ordered by image id and then placement id. The host shows pictures, learns of
 * removed placements and receives every reply.
 */
#include "Grelmark/Core/Graphics/KittyGraphicsState.h"

#include "Grelmark/Core/Graphics/FileTransmission.h"
#include "Grelmark/Core/Graphics/KittyGraphicsPayload.h"
#include "Grelmark/Core/Strings/Base64.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>

namespace grelmark {

namespace {

// This message is shared by the payload failures in load and by an abandoned transfer, whichever
// check failed.
constexpr std::string_view badPayload = "EINVAL: bad payload";

// Continuation chunks carry only m (and q); any other key starts a new command.
bool onlyChunkKeys(ByteSpan control) {
    size_t start = 0;
    while (start < control.size()) {
        size_t end = start;
        while (end < control.size() && control[end] != ',')
            ++end;
        if (end > start && control[start] != 'm' && control[start] != 'q') return false;
        start = end + 1;
    }
    return true;
}

bool sideInRange(int side) {
    return side >= 1 && side <= ImageData::maxSide;
}

// A placement with 0 columns or rows still covers one cell in that direction; for example, col 5
// with cols 0 covers column 5 only.
bool covers(const KittyPlacementRecord& r, int col, int row) {
    return col >= r.col && col < r.col + std::max(r.cols, 1) && row >= r.row &&
           row < r.row + std::max(r.rows, 1);
}

} // namespace

KittyGraphicsState::KittyGraphicsState(int64_t cacheLimitBytes) {
    setCacheLimit(cacheLimitBytes);
}

void KittyGraphicsState::setCacheLimit(int64_t bytes) {
    // The limit is clamped to 0..4 GiB. A negative or zero limit evicts every stored image and
    // makes load refuse every payload, since any image needs more than 0 bytes.
    cacheLimit_ = size_t(std::clamp<int64_t>(bytes, 0, int64_t(4) << 30));
    enforceCacheLimit();
}

// ---- Framing ----

void KittyGraphicsState::handle(ByteSpan data, KittyGraphicsHost& host) {
    // With no ';', the whole string is control text and the payload is empty.
    const auto semicolon = std::find(data.begin(), data.end(), uint8_t(';'));
    const ByteSpan controlText = data.first(size_t(semicolon - data.begin()));
    const ByteSpan base64 = semicolon == data.end() ? ByteSpan() : data.subspan(controlText.size() + 1);
    const KittyGraphicsControl c = parseKittyGraphicsControl(controlText);
    // Rows of normal-buffer placements are brought up to date with trimmed lines before any
    // command compares or adds rows.
    followTrimmedLines(host.kittyScreen());

    if (pending_ && !onlyChunkKeys(controlText)) {
        // A new command in the middle of a chunked transfer: the transfer is
        // abandoned and the command runs, instead of being taken for a chunk.
        const KittyGraphicsControl abandoned = pending_->control;
        pending_.reset();
        // The error goes out under the abandoned command's ids and q setting; a delete that
        // arrives mid-transfer abandons it silently.
        if (c.action != 'd' && c.action != 'D') sendError(abandoned, badPayload, host);
    }
    // A continuation carries no t key, so its transmission stays 'd' and its m survives parsing.
    // m=1 waits for more chunks; anything else completes the transfer.
    if (pending_) {
        pending_->transfer.append(base64);
        if (c.more == 1) return;
        Pending done = std::move(*pending_);
        pending_.reset();
        done.transfer.finish();
        process(done.control, done.transfer, host);
        return;
    }
    // The parser forces m to 0 for named media, so only inline data can start a transfer; a delete
    // with m=1 runs at once.
    if (c.more == 1 && c.action != 'd' && c.action != 'D') {
        pending_ = Pending{c, {}};
        pending_->transfer.append(base64);
        return;
    }
    Transfer transfer;
    transfer.append(base64);
    transfer.finish();
    process(c, transfer, host);
}

// ---- Base64 across chunks ----

void KittyGraphicsState::Transfer::append(ByteSpan base64) {
    // After a failure, later chunks are ignored, and load then reports the bad payload.
    if (bad) return;
    auto isBase64 = [](uint8_t b) {
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
               b == '/' || b == '=';
    };
    // Whole groups are decoded; a group with padding ends a stretch, so a
    // padded chunk followed by more chunks decodes as the program meant.
    std::string text = std::move(carry);
    carry.clear();
    text.reserve(text.size() + base64.size());
    // Characters outside the base64 alphabet, such as line breaks, are dropped before grouping.
    for (uint8_t b : base64)
        if (isBase64(b)) text += char(b);
    size_t start = 0;
    auto decodeStretch = [&](size_t end) {
        if (end <= start) return;
        auto decoded = Base64::decodeLenient(
            ByteSpan(reinterpret_cast<const uint8_t*>(text.data()) + start, end - start));
        start = end;
        // maxTransferBytes caps the decoded total; bytes never grows past it, so the subtraction
        // cannot wrap.
        if (!decoded || decoded->size() > maxTransferBytes - bytes.size()) {
            bad = true;
            return;
        }
        bytes.insert(bytes.end(), decoded->begin(), decoded->end());
    };
    // Only complete 4-character groups are decoded now; 10 kept characters decode 8 and carry 2
    // into the next chunk or into finish.
    const size_t whole = text.size() / 4 * 4;
    for (size_t group = 0; group < whole && !bad; group += 4)
        if (text[group + 3] == '=') decodeStretch(group + 4);
    if (!bad) decodeStretch(whole);
    if (bad) {
        bytes.clear();
        bytes.shrink_to_fit();
        return;
    }
    carry = text.substr(whole);
}

void KittyGraphicsState::Transfer::finish() {
    // The one to three leftover characters that never completed a group are decoded on their own
    // here.
    if (bad || carry.empty()) return;
    auto decoded =
        Base64::decodeLenient(ByteSpan(reinterpret_cast<const uint8_t*>(carry.data()), carry.size()));
    carry.clear();
    if (!decoded || decoded->size() > maxTransferBytes - bytes.size()) {
        bad = true;
        return;
    }
    bytes.insert(bytes.end(), decoded->begin(), decoded->end());
}

void KittyGraphicsState::process(const KittyGraphicsControl& c, Transfer& data, KittyGraphicsHost& host) {
    switch (c.action) {
    case 'q': {
        // A query loads and checks the data but neither stores nor shows it; the reply echoes the
        // command's i and I.
        const Loaded loaded = load(c, data);
        if (loaded.payload) {
            sendOk(c, c.imageId, c.imageNumber, host);
        } else {
            sendError(c, loaded.error, host);
        }
        return;
    }
    case 't':
    case 'T': transmit(c, data, host); return;
    case 'p': put(c, host); return;
    case 'd':
    case 'D': deleteCommand(c, host); return;
    default: sendError(c, "EINVAL: unsupported action", host); return;
    }
}

// ---- Payloads ----

KittyGraphicsState::Loaded KittyGraphicsState::load(const KittyGraphicsControl& c, Transfer& data) const {
    // Data named instead of sent (a file, a temporary file, shared memory)
    // is read only when the user allowed it; otherwise every such command
    // gets the same answer, whatever it names.
    const bool named = c.transmission == 'f' || c.transmission == 't' || c.transmission == 's';
    // Inline data is 'd'. A named medium also needs fileTransmission_ set, and every other case
    // gets the same ENOTSUP answer.
    if (c.transmission != 'd' && (!named || !fileTransmission_))
        return {std::nullopt, "ENOTSUP: unsupported transmission"};
    if (data.bad) return {std::nullopt, std::string(badPayload)};
    if (named) {
        // For a named medium, the decoded payload is the name, and it is replaced by the bytes
        // that were read.
        auto read = FileTransmission::read(c.transmission, data.bytes, c.dataOffset, c.dataSize);
        if (!read) return {std::nullopt, std::string(badPayload)};
        data.bytes = std::move(*read);
    }

    // Sizes are checked before any work: the sides, and the decoded size
    // against the budget.
    size_t expected = 0;
    // Raw pixels need s and v in 1..maxSide, and the budget uses 4 bytes per pixel for both
    // formats because that is what gets stored. For example, s=100, v=50, f=24 expects 15000 bytes
    // and stores 20000.
    if (c.format == 24 || c.format == 32) {
        if (!sideInRange(c.width) || !sideInRange(c.height)) return {std::nullopt, std::string(badPayload)};
        const size_t pixels = size_t(c.width) * size_t(c.height);
        if (pixels * 4 > cacheLimit_) return {std::nullopt, std::string(badPayload)};
        expected = pixels * (c.format == 24 ? 3 : 4);
    } else if (c.format != 100) {
        return {std::nullopt, std::string(badPayload)};
    }

    if (data.bytes.empty()) return {std::nullopt, std::string(badPayload)};
    std::vector<uint8_t> raw = std::move(data.bytes);
    // Only 'z' is accepted. Raw formats may inflate to exactly the expected size at most, and PNG
    // to the smaller of maxPayloadBytes and the cache limit.
    if (c.compression) {
        if (*c.compression != 'z') return {std::nullopt, std::string(badPayload)};
        const size_t cap = expected ? expected : std::min(maxPayloadBytes, cacheLimit_);
        auto inflated = ImageData::inflateCapped(raw, cap);
        if (!inflated) return {std::nullopt, std::string(badPayload)};
        raw = std::move(*inflated);
    }

    KittyGraphicsPayload payload;
    if (c.format == 100) {
        // A PNG stays encoded; only its header size is checked here against the budget.
        const auto size = ImageData::pngSize(raw);
        if (!size || size_t(size->width) * size_t(size->height) * 4 > cacheLimit_)
            return {std::nullopt, std::string(badPayload)};
        payload.kind = KittyGraphicsPayload::Kind::png;
        payload.width = size->width;
        payload.height = size->height;
        payload.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(raw));
        return {std::move(payload), {}};
    }
    // Raw data must be exactly width × height × bytes per pixel after inflation; data that is
    // short or long is refused.
    if (raw.size() != expected) return {std::nullopt, std::string(badPayload)};
    std::vector<uint8_t> rgba;
    if (c.format == 24) {
        rgba.resize(size_t(c.width) * size_t(c.height) * 4);
        // 24-bit pixels gain alpha 255, which needs no premultiplying.
        for (size_t i = 0, o = 0; i < raw.size(); i += 3, o += 4) {
            rgba[o] = raw[i];
            rgba[o + 1] = raw[i + 1];
            rgba[o + 2] = raw[i + 2];
            rgba[o + 3] = 255;
        }
    } else {
        // Programs send straight alpha; everything downstream is premultiplied.
        rgba = std::move(raw);
        ImageData::premultiply(rgba);
    }
    payload.width = c.width;
    payload.height = c.height;
    payload.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
    return {std::move(payload), {}};
}

// ---- Transmit and put ----

void KittyGraphicsState::transmit(const KittyGraphicsControl& c, Transfer& data, KittyGraphicsHost& host) {
    // i=0 counts as no id.
    const std::optional<uint32_t> givenId = c.imageId == 0u ? std::nullopt : c.imageId;
    if (givenId && c.imageNumber) {
        sendError(c, "EINVAL: i and I are mutually exclusive", host);
        return;
    }
    Loaded loaded = load(c, data);
    if (!loaded.payload) {
        sendError(c, loaded.error, host);
        return;
    }
    std::optional<uint32_t> id = givenId;
    // An image sent again under its id replaces the old one, and the old
    // one's placements go with it.
    if (id && imagesById_.contains(*id)) {
        for (auto it = placementsByKey_.lower_bound({*id, 0});
             it != placementsByKey_.end() && it->first.imageId == *id;) {
            const KittyPlacementRecord gone = it->second;
            it = placementsByKey_.erase(it);
            host.kittyPlacementRemoved(gone);
        }
    }
    // With I, every transmit allocates a fresh id and points the number at it; an older image sent
    // under the same number keeps its own id.
    if (c.imageNumber) {
        id = allocateImageId();
        imageNumbers_[*c.imageNumber] = *id;
    }
    if (id) store(*loaded.payload, *id);
    if (c.action == 't') {
        if (id) sendOk(c, id, c.imageNumber, host);
        return;
    }
    // T replies OK only when the picture was shown and has an id.
    if (display(*loaded.payload, c, id, c.imageNumber, host) && id) sendOk(c, id, c.imageNumber, host);
}

void KittyGraphicsState::put(const KittyGraphicsControl& c, KittyGraphicsHost& host) {
    std::optional<uint32_t> id;
    std::optional<uint32_t> number;
    // A known image number takes precedence; an unknown one falls back to the command's i.
    if (c.imageNumber) {
        if (auto it = imageNumbers_.find(*c.imageNumber); it != imageNumbers_.end()) {
            id = it->second;
            number = c.imageNumber;
        }
    }
    if (!id) id = c.imageId;
    auto it = id ? imagesById_.find(*id) : imagesById_.end();
    if (it == imagesById_.end()) {
        sendError(c, "ENOENT: image not found", host);
        return;
    }
    // byAccess_ is keyed by tick, so the old entry is removed before the image gets its new tick.
    byAccess_.erase(it->second.lastAccessTick);
    it->second.lastAccessTick = nextImageAccessTick_++;
    byAccess_.emplace(it->second.lastAccessTick, *id);
    // A copy: showing may evict the stored image.
    const KittyGraphicsPayload payload = it->second.payload;
    if (display(payload, c, id, number, host)) sendOk(c, id, number, host);
}

bool KittyGraphicsState::display(const KittyGraphicsPayload& original, const KittyGraphicsControl& c,
                                 std::optional<uint32_t> imageId, std::optional<uint32_t> imageNumber,
                                 KittyGraphicsHost& host) {
    // Ids the caller did not supply come from the command itself.
    if (!imageId) imageId = c.imageId;
    if (!imageNumber) imageNumber = c.imageNumber;
    const KittyScreen screen = host.kittyScreen();

    int pixelOffsetX = 0, pixelOffsetY = 0;
    // Offsets are at least 0 and, when the cell size is known, smaller than a cell: in a cell 10
    // pixels wide, X=25 becomes 9.
    if (c.pixelOffsetX > 0 || c.pixelOffsetY > 0) {
        pixelOffsetX = std::max(c.pixelOffsetX, 0);
        pixelOffsetY = std::max(c.pixelOffsetY, 0);
        if (screen.cellSize) {
            pixelOffsetX = std::min(pixelOffsetX, std::max(screen.cellSize->first - 1, 0));
            pixelOffsetY = std::min(pixelOffsetY, std::max(screen.cellSize->second - 1, 0));
        }
    }

    // U=1 makes a virtual placement: a record at the cursor only, never passed to
    // showKittyPicture. Without an id, it succeeds and records nothing.
    if (c.unicodePlaceholder == 1) {
        if (c.parentImageId || c.parentPlacementId) {
            sendError(c, "EINVAL: virtual placement cannot refer to parent", host);
            return false;
        }
        if (!imageId) return true;
        // A missing or zero placement id gets a fresh one, and an existing record with the same
        // key is replaced.
        const uint32_t pid = c.placementId.value_or(0) ? *c.placementId : allocatePlacementId(*imageId);
        removePlacement({*imageId, pid}, host);
        KittyPlacementRecord r;
        r.imageId = *imageId;
        r.placementId = pid;
        r.pixelOffsetX = pixelOffsetX;
        r.pixelOffsetY = pixelOffsetY;
        r.col = screen.cursorCol;
        r.row = screen.cursorRow;
        r.cols = std::max(c.columns, 0);
        r.rows = std::max(c.rows, 0);
        r.zIndex = c.zIndex;
        r.isVirtual = true;
        r.isAlternateBuffer = screen.isAlternateBuffer;
        placementsByKey_.emplace(KittyPlacementKey{r.imageId, r.placementId}, r);
        return true;
    }

    // Cropping.
    KittyGraphicsPayload payload = original;
    if (c.cropX || c.cropY || c.cropWidth || c.cropHeight) {
        // Cropping works on RGBA rows, so a PNG is decoded first, within the cache limit.
        if (payload.kind == KittyGraphicsPayload::Kind::png) {
            auto decoded = ImageData::decodePng(*payload.bytes, cacheLimit_);
            if (!decoded) {
                sendError(c, "ENOTSUP: cannot crop png", host);
                return false;
            }
            payload.kind = KittyGraphicsPayload::Kind::rgba;
            payload.width = decoded->width;
            payload.height = decoded->height;
            payload.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(decoded->pixels));
        }
        const int w = payload.width, h = payload.height;
        // The start is clamped into the image, and a crop width or height that is 0 or too large
        // takes the rest. For w=100 and x=30, a crop width of 0 or 80 gives 70; x=100 leaves 0,
        // which is refused.
        const int x0 = std::clamp(c.cropX, 0, w), y0 = std::clamp(c.cropY, 0, h);
        const int cw = c.cropWidth >= 1 && c.cropWidth <= w - x0 ? c.cropWidth : w - x0;
        const int ch = c.cropHeight >= 1 && c.cropHeight <= h - y0 ? c.cropHeight : h - y0;
        if (cw < 1 || ch < 1) {
            sendError(c, "EINVAL: bad crop", host);
            return false;
        }
        // A crop that covers the whole image keeps the original shared bytes and makes no copy.
        if (x0 != 0 || y0 != 0 || cw != w || ch != h) {
            std::vector<uint8_t> cropped(size_t(cw) * size_t(ch) * 4);
            for (int row = 0; row < ch; ++row) {
                const uint8_t* from = payload.bytes->data() + (size_t(y0 + row) * size_t(w) + size_t(x0)) * 4;
                std::copy(from, from + size_t(cw) * 4, cropped.data() + size_t(row) * size_t(cw) * 4);
            }
            payload.width = cw;
            payload.height = ch;
            payload.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(cropped));
        }
    }

    // Origin: the cursor, or a cell relative to a parent placement.
    int col = screen.cursorCol, row = screen.cursorRow;
    // Relative placement needs both P and Q, and Q=0 is refused as a parent.
    const bool relative = c.parentImageId && c.parentPlacementId;
    if (relative) {
        auto parent = placementsByKey_.find({*c.parentImageId, *c.parentPlacementId});
        if (parent == placementsByKey_.end() || *c.parentPlacementId == 0) {
            sendError(c, "ENOPARENT: parent placement not found", host);
            return false;
        }
        if (parent->second.isAlternateBuffer != screen.isAlternateBuffer) {
            sendError(c, "ENOPARENT: parent placement not in current buffer", host);
            return false;
        }
        // The column is clamped to the screen. The row is not clamped, but it must fall within the
        // visible rows yBase..yBase+rows-1.
        col = std::clamp(parent->second.col + c.offsetH, 0, std::max(screen.cols - 1, 0));
        row = parent->second.row + c.offsetV;
        if (row < screen.yBase || row >= screen.yBase + screen.rows) {
            sendError(c, "EINVAL: placement out of range", host);
            return false;
        }
    }

    KittyPlacementContext context;
    context.imageId = imageId;
    context.imageNumber = imageNumber;
    context.placementId = c.placementId;
    context.parentImageId = c.parentImageId;
    context.parentPlacementId = c.parentPlacementId;
    context.parentOffsetH = c.offsetH;
    context.parentOffsetV = c.offsetV;
    context.zIndex = c.zIndex;
    context.widthRequest =
        c.columns >= 1 ? ImageSizeRequest::cells(c.columns) : ImageSizeRequest::automatic();
    context.heightRequest = c.rows >= 1 ? ImageSizeRequest::cells(c.rows) : ImageSizeRequest::automatic();
    context.preserveAspectRatio = c.columns == 0 || c.rows == 0;
    context.cursorPolicy = c.cursorPolicy;
    context.isRelative = relative;
    context.pixelOffsetX = pixelOffsetX;
    context.pixelOffsetY = pixelOffsetY;

    // A nonzero p replaces any placement of this image with the same id before the new one is
    // shown.
    if (imageId && c.placementId.value_or(0)) removePlacement({*imageId, *c.placementId}, host);
    // context_ holds this placement's details only while showKittyPicture runs.
    context_ = context;
    const auto area = host.showKittyPicture(payload, col, row);
    context_.reset();
    // If the host returns no area, the command still succeeds but nothing is recorded; pictures
    // without an id are never recorded either.
    if (!area) return true;
    if (imageId) {
        if (placementsByKey_.size() >= maxPlacements) {
            // The record highest up in the buffer goes first.
            auto oldest =
                std::min_element(placementsByKey_.begin(), placementsByKey_.end(),
                                 [](const auto& a, const auto& b) { return a.second.row < b.second.row; });
            placementsByKey_.erase(oldest);
        }
        KittyPlacementRecord r;
        r.imageId = *imageId;
        r.placementId = c.placementId.value_or(0);
        r.parentImageId = c.parentImageId;
        r.parentPlacementId = c.parentPlacementId;
        r.parentOffsetH = c.offsetH;
        r.parentOffsetV = c.offsetV;
        r.pixelOffsetX = pixelOffsetX;
        r.pixelOffsetY = pixelOffsetY;
        r.col = area->col;
        r.row = area->row;
        r.cols = area->cols;
        r.rows = area->rows;
        r.zIndex = c.zIndex;
        r.isAlternateBuffer = screen.isAlternateBuffer;
        placementsByKey_.emplace(KittyPlacementKey{r.imageId, r.placementId}, r);
    }
    return true;
}

// ---- Delete ----

void KittyGraphicsState::deleteCommand(const KittyGraphicsControl& c, KittyGraphicsHost& host) {
    // No d means 'a'. An uppercase mode matches like its lowercase one and then frees images left
    // without a placement.
    const char mode = c.deleteMode.value_or('a');
    const bool freeImages = mode >= 'A' && mode <= 'Z';
    const char what = char(freeImages ? mode - 'A' + 'a' : mode);
    const KittyScreen screen = host.kittyScreen();
    // Position-based modes touch only placements in the buffer now shown.
    auto active = [&](const KittyPlacementRecord& r) {
        return r.isAlternateBuffer == screen.isAlternateBuffer;
    };

    std::function<bool(const KittyPlacementRecord&)> match;
    std::string_view error;
    switch (what) {
    case 'a':
        // These are placements overlapping the visible rows: with yBase 100 and 24 rows, a record
        // at row 98 spanning 3 rows matches.
        match = [&](const KittyPlacementRecord& r) {
            return active(r) && r.row < screen.yBase + screen.rows &&
                   r.row + std::max(r.rows, 1) > screen.yBase;
        };
        break;
    case 'i':
        if (!c.imageId) {
            error = "EINVAL: missing image id";
            break;
        }
        // i, and n below, match across both buffers, narrowed to one placement when p is given.
        match = [&](const KittyPlacementRecord& r) {
            return r.imageId == *c.imageId && (!c.placementId || r.placementId == *c.placementId);
        };
        break;
    case 'n': {
        if (!c.imageNumber) {
            error = "EINVAL: missing image number";
            break;
        }
        auto it = imageNumbers_.find(*c.imageNumber);
        // An unknown image number matches nothing and sends no error.
        if (it == imageNumbers_.end()) break;
        const uint32_t id = it->second;
        match = [&, id](const KittyPlacementRecord& r) {
            return r.imageId == id && (!c.placementId || r.placementId == *c.placementId);
        };
        break;
    }
    case 'c':
        match = [&](const KittyPlacementRecord& r) {
            return active(r) && covers(r, screen.cursorCol, screen.cursorRow);
        };
        break;
    case 'p':
    case 'q':
        // x and y are 1-based cell coordinates, with y counted from the top of the screen: x=1,
        // y=1 is column 0, row yBase. q also needs a matching z.
        if (c.cropX <= 0 || c.cropY <= 0) {
            error = "EINVAL: missing cell position";
            break;
        }
        match = [&, what](const KittyPlacementRecord& r) {
            return active(r) && covers(r, c.cropX - 1, screen.yBase + c.cropY - 1) &&
                   (what == 'p' || r.zIndex == c.zIndex);
        };
        break;
    case 'x':
        if (c.cropX <= 0) {
            error = "EINVAL: missing column";
            break;
        }
        // Passing the record's own row makes covers test the column alone.
        match = [&](const KittyPlacementRecord& r) { return active(r) && covers(r, c.cropX - 1, r.row); };
        break;
    case 'y':
        if (c.cropY <= 0) {
            error = "EINVAL: missing row";
            break;
        }
        match = [&](const KittyPlacementRecord& r) {
            return active(r) && covers(r, r.col, screen.yBase + c.cropY - 1);
        };
        break;
    case 'z': match = [&](const KittyPlacementRecord& r) { return r.zIndex == c.zIndex; }; break;
    case 'r': {
        if (c.cropX <= 0 || c.cropY <= 0) {
            error = "EINVAL: missing id range";
            break;
        }
        // The id range comes from x and y in either order: x=5, y=2 deletes placements of ids 2 to
        // 5.
        const uint32_t low = uint32_t(std::min(c.cropX, c.cropY)),
                       high = uint32_t(std::max(c.cropX, c.cropY));
        match = [low, high](const KittyPlacementRecord& r) { return r.imageId >= low && r.imageId <= high; };
        break;
    }
    default: error = "EINVAL: unsupported delete"; break;
    }

    // 'a' also clears the host's slices on the screen, whether or not any record matched.
    if (what == 'a') host.removeKittySlices(KittyGraphicsHost::SliceScope::screen);
    if (match) {
        for (auto it = placementsByKey_.begin(); it != placementsByKey_.end();) {
            if (match(it->second)) {
                const KittyPlacementRecord gone = it->second;
                it = placementsByKey_.erase(it);
                host.kittyPlacementRemoved(gone);
            } else {
                ++it;
            }
        }
    }
    // This runs after the removals and drops every image left without a placement, not just the
    // matched ones.
    if (freeImages) cleanupUnusedImages();
    if (!error.empty()) sendError(c, error, host);
}

void KittyGraphicsState::removePlacement(const KittyPlacementKey& key, KittyGraphicsHost& host) {
    // Every record under the key is removed and reported to the host.
    auto [first, last] = placementsByKey_.equal_range(key);
    while (first != last) {
        const KittyPlacementRecord gone = first->second;
        first = placementsByKey_.erase(first);
        host.kittyPlacementRemoved(gone);
    }
}

// ---- The store ----

void KittyGraphicsState::store(KittyGraphicsPayload payload, uint32_t imageId) {
    // Any image already under this id leaves the store first, taking its bytes out of the total.
    dropImage(imageId);
    KittyGraphicsImage image;
    // Everything is counted as decoded pixels, and at least as what is kept.
    image.byteSize = std::max(size_t(payload.width) * size_t(payload.height) * 4, payload.bytes->size());
    image.payload = std::move(payload);
    image.lastAccessTick = nextImageAccessTick_++;
    // One counter serves all instances, so each stored image gets a distinct generation.
    static std::atomic<uint64_t> generations{1};
    image.generation = generations++;
    totalImageBytes_ += image.byteSize;
    byAccess_.emplace(image.lastAccessTick, imageId);
    imagesById_.emplace(imageId, std::move(image));
    enforceCacheLimit();
}

void KittyGraphicsState::dropImage(uint32_t imageId) {
    auto it = imagesById_.find(imageId);
    if (it == imagesById_.end()) return;
    // min keeps the total from wrapping below zero.
    totalImageBytes_ -= std::min(totalImageBytes_, it->second.byteSize);
    byAccess_.erase(it->second.lastAccessTick);
    imagesById_.erase(it);
    // Image numbers that point at the dropped id go with it.
    std::erase_if(imageNumbers_, [imageId](const auto& entry) { return entry.second == imageId; });
}

bool KittyGraphicsState::imageInUse(uint32_t imageId) const {
    // Keys sort by image id and then placement id, so the first key at or after {id, 0} is this
    // image's first placement, if it has one.
    auto it = placementsByKey_.lower_bound({imageId, 0});
    return it != placementsByKey_.end() && it->first.imageId == imageId;
}

void KittyGraphicsState::enforceCacheLimit() {
    auto over = [&] { return totalImageBytes_ > cacheLimit_ || imagesById_.size() > maxImages; };
    // Images nothing shows go first, oldest first; then any, oldest first.
    for (auto it = byAccess_.begin(); over() && it != byAccess_.end();) {
        const uint32_t id = it->second;
        ++it;
        if (!imageInUse(id)) dropImage(id);
    }
    while (over() && !byAccess_.empty())
        dropImage(byAccess_.begin()->second);
}

void KittyGraphicsState::cleanupUnusedImages() {
    std::vector<uint32_t> unused;
    // Ids are collected first because dropImage erases from imagesById_.
    for (const auto& [id, image] : imagesById_)
        if (!imageInUse(id)) unused.push_back(id);
    for (uint32_t id : unused)
        dropImage(id);
}

void KittyGraphicsState::clearAll(KittyGraphicsHost& host) {
    // Moving the map out lets the host callbacks run over the moved copy, and clear gives the
    // moved-from map a definite empty state.
    const auto records = std::move(placementsByKey_);
    placementsByKey_.clear();
    for (const auto& [key, record] : records)
        host.kittyPlacementRemoved(record);
    host.removeKittySlices(KittyGraphicsHost::SliceScope::everywhere);
    imagesById_.clear();
    imageNumbers_.clear();
    byAccess_.clear();
    totalImageBytes_ = 0;
    nextImageAccessTick_ = 1;
}

void KittyGraphicsState::clearScreen(bool isAlternateBuffer, KittyGraphicsHost& host) {
    for (auto it = placementsByKey_.begin(); it != placementsByKey_.end();) {
        if (it->second.isAlternateBuffer == isAlternateBuffer) {
            const KittyPlacementRecord gone = it->second;
            it = placementsByKey_.erase(it);
            host.kittyPlacementRemoved(gone);
        } else {
            ++it;
        }
    }
    host.removeKittySlices(isAlternateBuffer ? KittyGraphicsHost::SliceScope::alternateBuffer
                                             : KittyGraphicsHost::SliceScope::normalBuffer);
    cleanupUnusedImages();
}

void KittyGraphicsState::followTrimmedLines(const KittyScreen& screen) {
    // Each increase in the trimmed-line count moves normal-buffer records up by that many rows.
    const int delta = screen.normalLinesTrimmed - trimmedSeen_;
    trimmedSeen_ = screen.normalLinesTrimmed;
    // A count that went back: the buffer was cleared, and its placements with it.
    if (delta <= 0) return;
    for (auto it = placementsByKey_.begin(); it != placementsByKey_.end();) {
        KittyPlacementRecord& r = it->second;
        if (!r.isAlternateBuffer) r.row -= delta;
        // A record is erased once it ends above row 0. After 3 trimmed lines, a record at row 2
        // spanning 2 rows keeps row -1, while one spanning 1 row is erased.
        if (!r.isAlternateBuffer && r.row + std::max(r.rows, 1) <= 0) {
            it = placementsByKey_.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t KittyGraphicsState::allocateImageId() {
    // The store holds at most maxImages, so a free id is a few steps away.
    for (;;) {
        const uint32_t id = nextImageId_;
        // The counter wraps from UINT32_MAX to 1, and 0 is skipped.
        nextImageId_ = id == UINT32_MAX ? 1 : id + 1;
        if (id != 0 && !imagesById_.contains(id)) return id;
    }
}

uint32_t KittyGraphicsState::allocatePlacementId(uint32_t imageId) {
    for (;;) {
        // One counter serves every image, and uniqueness is checked only within the given image.
        const uint32_t id = nextPlacementId_ == 0 ? 1 : nextPlacementId_;
        nextPlacementId_ = id == UINT32_MAX ? 1 : id + 1;
        if (!placementsByKey_.contains({imageId, id})) return id;
    }
}

// ---- Replies ----

void KittyGraphicsState::sendOk(const KittyGraphicsControl& c, std::optional<uint32_t> imageId,
                                std::optional<uint32_t> imageNumber, KittyGraphicsHost& host) {
    // Any nonzero q silences OK replies.
    if (c.suppressResponses != 0) return;
    std::string body = "G";
    // Only values that are present are written, comma-separated: id 5 and placement 2 give
    // 'Gi=5,p=2;OK'.
    auto item = [&](const char* key, std::optional<uint32_t> value) {
        if (!value) return;
        if (body.size() > 1) body += ',';
        body += key;
        body += std::to_string(*value);
    };
    item("i=", imageId);
    item("I=", imageNumber);
    item("p=", c.placementId);
    body += ";OK";
    host.sendKittyReply(body);
}

void KittyGraphicsState::sendError(const KittyGraphicsControl& c, std::string_view message,
                                   KittyGraphicsHost& host) {
    // q=1 silences only the OK replies; q=2 silences errors too.
    if (c.suppressResponses >= 2 || c.suppressResponses < 0) return;
    std::string body = "G";
    // i takes precedence over I; for example, i=7 not found sends 'Gi=7;ENOENT: image not found'.
    if (c.imageId) {
        body += "i=" + std::to_string(*c.imageId);
    } else if (c.imageNumber) {
        body += "I=" + std::to_string(*c.imageNumber);
    }
    body += ';';
    body += message;
    host.sendKittyReply(body);
}

} // namespace grelmark
