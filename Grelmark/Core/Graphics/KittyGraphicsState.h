#pragma once
// The image protocol's store and commands, one per terminal.  Commands come
// in as the bytes of an APC G string; replies, pictures to show and
// placements to take away go out through a KittyGraphicsHost, so the state
// knows nothing of buffers or cursors beyond what the host tells it.
//
// Bounds: a transfer, chunked or not, gathers at most maxTransferBytes; every
// decoded or inflated payload is capped; images count width x height x 4
// bytes against the budget (and at least their stored size), at most
// maxImages are kept, and the least recently used go first.

#include "Grelmark/Core/Graphics/KittyGraphicsControl.h"
#include "Grelmark/Core/Terminal/ImageSizeRequest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace grelmark {

struct KittyGraphicsPayload {
    enum class Kind : uint8_t { rgba, png };
    Kind kind = Kind::rgba;
    // RGBA: width * height * 4 bytes, premultiplied, rows top to bottom.
    // PNG: the encoded file, its header checked.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int width = 0;
    int height = 0;
};

struct KittyGraphicsImage {
    KittyGraphicsPayload payload;
    size_t byteSize = 0;
    uint64_t lastAccessTick = 0;
    // Unique per stored image for the process's lifetime: an image stored
    // again under the same id gets a new one, so textures made from the old
    // pixels are not reused.
    uint64_t generation = 0;
};

struct KittyPlacementKey {
    uint32_t imageId = 0;
    uint32_t placementId = 0;
    friend auto operator<=>(const KittyPlacementKey&, const KittyPlacementKey&) = default;
};

struct KittyPlacementRecord {
    uint32_t imageId = 0;
    uint32_t placementId = 0;
    std::optional<uint32_t> parentImageId;
    std::optional<uint32_t> parentPlacementId;
    int parentOffsetH = 0;
    int parentOffsetV = 0;
    int pixelOffsetX = 0;
    int pixelOffsetY = 0;
    int col = 0;
    int row = 0; // absolute line of its buffer
    int cols = 0;
    int rows = 0;
    int zIndex = 0;
    bool isVirtual = false;
    bool isAlternateBuffer = false;
};

// The placement being shown while the host makes its picture.
struct KittyPlacementContext {
    std::optional<uint32_t> imageId;
    std::optional<uint32_t> imageNumber;
    std::optional<uint32_t> placementId;
    std::optional<uint32_t> parentImageId;
    std::optional<uint32_t> parentPlacementId;
    int parentOffsetH = 0;
    int parentOffsetV = 0;
    int zIndex = 0;
    ImageSizeRequest widthRequest;
    ImageSizeRequest heightRequest;
    bool preserveAspectRatio = true;
    int cursorPolicy = 0;
    bool isRelative = false;
    int pixelOffsetX = 0;
    int pixelOffsetY = 0;
};

// Where the cursor and the screen are, as the state needs them.
struct KittyScreen {
    int cursorCol = 0;
    int cursorRow = 0; // absolute line
    int yBase = 0;
    int cols = 0;
    int rows = 0;
    int lines = 0; // lines of the active buffer
    bool isAlternateBuffer = false;
    std::optional<std::pair<int, int>> cellSize; // pixels
    // Lines dropped so far from the top of the normal buffer's scrollback:
    // the rows of its placements move up by as many.
    int normalLinesTrimmed = 0;
};

// The cells a shown picture covers.
struct KittyPlacementArea {
    int col = 0;
    int row = 0; // absolute
    int cols = 1;
    int rows = 1;
};

class KittyGraphicsHost {
public:
    virtual ~KittyGraphicsHost() = default;
    // `body` is the reply between the APC introducer and ST ("Gi=5;OK").
    virtual void sendKittyReply(std::string_view body) = 0;
    virtual KittyScreen kittyScreen() = 0;
    // Shows `payload` with its top-left cell at (col, row) (row absolute) and
    // moves the cursor as the placement asks; the context is readable through
    // the state meanwhile.  Returns the cells covered, nothing when it could
    // not be shown.
    virtual std::optional<KittyPlacementArea> showKittyPicture(const KittyGraphicsPayload& payload, int col,
                                                               int row) = 0;
    // A placement is gone: its slices leave the lines.
    virtual void kittyPlacementRemoved(const KittyPlacementRecord&) {}
    // Every slice of the protocol's placements leaves the lines shown, the
    // lines of one buffer, or all lines (placements made without an image id
    // have slices but no record).
    enum class SliceScope : uint8_t { screen, normalBuffer, alternateBuffer, everywhere };
    virtual void removeKittySlices(SliceScope) {}
};

class KittyGraphicsState {
public:
    static constexpr size_t maxPayloadBytes = size_t(400) << 20;
    // Decoded bytes of one transfer.
    static constexpr size_t maxTransferBytes = size_t(96) << 20;
    static constexpr size_t maxImages = 4096;
    static constexpr size_t maxPlacements = 16384;

    explicit KittyGraphicsState(int64_t cacheLimitBytes = int64_t(320) << 20);

    // The bytes of an APC G string after the G.
    void handle(ByteSpan data, KittyGraphicsHost& host);

    void setCacheLimit(int64_t bytes);
    // Whether programs may name files, temporary files and shared memory to
    // read image data from (FileTransmission); off unless the user allows it.
    void setFileTransmission(bool allowed) { fileTransmission_ = allowed; }
    // Every image and placement goes; the id counters keep counting.
    void clearAll(KittyGraphicsHost& host);
    // Every placement of one screen goes, then the images nothing uses.
    void clearScreen(bool isAlternateBuffer, KittyGraphicsHost& host);
    void cleanupUnusedImages();

    const std::unordered_map<uint32_t, KittyGraphicsImage>& images() const { return imagesById_; }
    const std::multimap<KittyPlacementKey, KittyPlacementRecord>& placements() const {
        return placementsByKey_;
    }
    const std::optional<KittyPlacementContext>& placementContext() const { return context_; }
    size_t totalImageBytes() const { return totalImageBytes_; }
    bool hasPendingTransfer() const { return pending_.has_value(); }
    uint32_t nextImageId() const { return nextImageId_; }
    uint32_t nextPlacementId() const { return nextPlacementId_; }

private:
    // The data of a transfer, decoded chunk by chunk: programs pad each
    // chunk's Base64 on its own, or split it anywhere.
    struct Transfer {
        std::vector<uint8_t> bytes;
        std::string carry; // Base64 characters short of a group
        bool bad = false;
        void append(ByteSpan base64);
        void finish();
    };
    struct Pending {
        KittyGraphicsControl control;
        Transfer transfer;
    };
    struct Loaded {
        std::optional<KittyGraphicsPayload> payload;
        std::string error;
    };

    void process(const KittyGraphicsControl& c, Transfer& data, KittyGraphicsHost& host);
    Loaded load(const KittyGraphicsControl& c, Transfer& data) const;
    void transmit(const KittyGraphicsControl& c, Transfer& data, KittyGraphicsHost& host);
    void put(const KittyGraphicsControl& c, KittyGraphicsHost& host);
    bool display(const KittyGraphicsPayload& payload, const KittyGraphicsControl& c,
                 std::optional<uint32_t> imageId, std::optional<uint32_t> imageNumber,
                 KittyGraphicsHost& host);
    void deleteCommand(const KittyGraphicsControl& c, KittyGraphicsHost& host);
    void store(KittyGraphicsPayload payload, uint32_t imageId);
    void dropImage(uint32_t imageId);
    void enforceCacheLimit();
    void removePlacement(const KittyPlacementKey& key, KittyGraphicsHost& host);
    uint32_t allocateImageId();
    uint32_t allocatePlacementId(uint32_t imageId);
    bool imageInUse(uint32_t imageId) const;
    // Follows the lines that left the top of the normal buffer: placements
    // keep their place on their lines and go when their lines are gone.
    void followTrimmedLines(const KittyScreen& screen);

    void sendOk(const KittyGraphicsControl& c, std::optional<uint32_t> imageId,
                std::optional<uint32_t> imageNumber, KittyGraphicsHost& host);
    void sendError(const KittyGraphicsControl& c, std::string_view message, KittyGraphicsHost& host);

    std::unordered_map<uint32_t, KittyGraphicsImage> imagesById_;
    std::unordered_map<uint32_t, uint32_t> imageNumbers_;
    // lastAccessTick -> image id, oldest first.
    std::map<uint64_t, uint32_t> byAccess_;
    uint32_t nextImageId_ = 1;
    uint32_t nextPlacementId_ = 1;
    std::optional<Pending> pending_;
    // Placements made without p are kept under placement id 0, any number of
    // them per image, so that deletes by position find them too.
    std::multimap<KittyPlacementKey, KittyPlacementRecord> placementsByKey_;
    size_t totalImageBytes_ = 0;
    uint64_t nextImageAccessTick_ = 1;
    int trimmedSeen_ = 0;
    bool fileTransmission_ = false;
    size_t cacheLimit_ = 0;
    std::optional<KittyPlacementContext> context_;
};

} // namespace grelmark
