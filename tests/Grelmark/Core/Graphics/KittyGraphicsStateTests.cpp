// The image protocol's commands against a recording host: exact reply bytes,
// the store's budget and ids, chunking, placements and deletes.

#include "Grelmark/Core/Graphics/KittyGraphicsPayload.h"
#include "Grelmark/Core/Graphics/KittyGraphicsState.h"
#include "Grelmark/Core/Strings/Base64.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace grelmark;

namespace {

std::string b64(std::string_view bytes) {
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Builds an RGBA PNG in memory whose every byte is 0x80. The first libpng call has no buffer and
// only reports the size needed; the second writes into a buffer of that size.
std::string pngFile(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0x80);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// compressBound gives room for the worst case, and the string is then cut to the size compress
// reports.
std::string zlibOf(std::string_view data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             uLong(data.size()));
    out.resize(size);
    return out;
}

// One picture the state asked the host to show: the payload, the cell it went to and the placement
// context in force at that moment.
struct Shown {
    KittyGraphicsPayload payload;
    int col, row;
    KittyPlacementContext context;
};

// A host that records every reply framed as ESC _ … ESC \, every picture shown and every placement
// removed. Its screen is fixed at 80 x 24 with the cursor at the top-left.
class Host : public KittyGraphicsHost {
public:
    KittyGraphicsState state;
    std::string replies;
    std::vector<Shown> shown;
    std::vector<KittyPlacementRecord> removed;
    KittyScreen screen{.cursorCol = 0, .cursorRow = 0, .yBase = 0, .cols = 80, .rows = 24, .lines = 24};

    // The default budget is 320 MiB (320 << 20 = 335,544,320 bytes), large enough that only the
    // budget tests ever evict.
    explicit Host(int64_t limit = int64_t(320) << 20) : state(limit) {}

    Host& feed(std::string_view command) {
        state.handle(ByteSpan(reinterpret_cast<const uint8_t*>(command.data()), command.size()), *this);
        return *this;
    }
    // Returns the replies so far and clears them, so each check sees only what came after the
    // previous one.
    std::string take() { return std::exchange(replies, {}); }

    void sendKittyReply(std::string_view body) override {
        replies += "\x1b_";
        replies += body;
        replies += "\x1b\\";
    }
    KittyScreen kittyScreen() override { return screen; }
    // Cells of 10 x 20 pixels.
    std::optional<KittyPlacementArea> showKittyPicture(const KittyGraphicsPayload& payload, int col,
                                                       int row) override {
        shown.push_back({payload, col, row, *state.placementContext()});
        // Cells are 10 x 20 pixels and partial cells round up. A 20 x 40 picture takes 2 x 2
        // cells, a 1 x 1 picture takes one cell.
        return KittyPlacementArea{col, row, (payload.width + 9) / 10, (payload.height + 19) / 20};
    }
    void kittyPlacementRemoved(const KittyPlacementRecord& r) override { removed.push_back(r); }
};

// Three bytes, one pixel in the 24-bit format.
const std::string pixel24 = b64("\x01\x02\x03");

} // namespace

TEST(KittyGraphicsControl, Keys) {
    auto parse = [](std::string_view text) {
        return parseKittyGraphicsControl(
            ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    };
    // p accepts the largest 32-bit value, an oversized s is clamped to INT_MAX, and negative x and
    // z keep their sign.
    auto c = parse("a=T,i=5,p=4294967295,q=2,s=99999999999,x=-3,o=z,d=Idelete,m=1,z=-1073741824");
    EXPECT_EQ(c.action, 'T');
    EXPECT_EQ(c.imageId, 5u);
    EXPECT_EQ(c.placementId, 4294967295u);
    EXPECT_EQ(c.suppressResponses, 2);
    EXPECT_EQ(c.width, INT_MAX);
    EXPECT_EQ(c.cropX, -3);
    EXPECT_EQ(c.compression, 'z');
    EXPECT_EQ(c.deleteMode, 'I');
    EXPECT_EQ(c.more, 1);
    EXPECT_EQ(c.zIndex, -1073741824);

    // Ids refuse what does not fit 32 bits; bad pairs are skipped; the last pair wins.
    c = parse("i=4294967296,I=-1,p=x,a,\xc3\xa9=1,f=24,f=100,,");
    EXPECT_FALSE(c.imageId);
    EXPECT_FALSE(c.imageNumber);
    EXPECT_FALSE(c.placementId);
    EXPECT_EQ(c.action, 't');
    EXPECT_EQ(c.format, 100);

    // Only direct data comes in chunks.
    EXPECT_EQ(parse("t=f,m=1").more, 0);
}

TEST(KittyGraphicsState, Replies) {
    struct Case {
        std::vector<std::string> commands;
        std::string replies;
    };
    const std::string twoByTwo24 = b64(std::string(12, 'x'));
    const Case cases[] = {
        {{"a=t,i=5,f=24,s=1,v=1;" + pixel24}, "\x1b_Gi=5;OK\x1b\\"},
        {{"a=t,i=5,q=1,f=24,s=1,v=1;" + pixel24}, ""},
        // q=1 keeps the errors, q=2 silences them as well.
        {{"a=t,i=5,q=1,f=24,s=2,v=1;" + pixel24}, "\x1b_Gi=5;EINVAL: bad payload\x1b\\"},
        {{"a=t,i=5,q=2,f=24,s=2,v=1;" + pixel24}, ""},
        {{"a=t,I=7,f=24,s=1,v=1;" + pixel24}, "\x1b_Gi=1,I=7;OK\x1b\\"},
        {{"a=t,i=1,I=2,f=24,s=1,v=1;" + pixel24}, "\x1b_Gi=1;EINVAL: i and I are mutually exclusive\x1b\\"},
        {{"a=t,i=3,f=24,s=2,v=2;" + twoByTwo24}, "\x1b_Gi=3;OK\x1b\\"},
        {{"a=t,i=3,f=24,s=2,v=2;" + b64(std::string(11, 'x'))}, "\x1b_Gi=3;EINVAL: bad payload\x1b\\"},
        {{"a=t,i=3,f=32,s=10001,v=1;" + pixel24}, "\x1b_Gi=3;EINVAL: bad payload\x1b\\"},
        {{"a=t,i=3,f=99,s=1,v=1;" + pixel24}, "\x1b_Gi=3;EINVAL: bad payload\x1b\\"},
        {{"a=t,i=3,f=24,s=1,v=1;"}, "\x1b_Gi=3;EINVAL: bad payload\x1b\\"},
        {{"a=x,I=4"}, "\x1b_GI=4;EINVAL: unsupported action\x1b\\"},
        // Files, temporary files and shared memory are refused alike.
        {{"a=t,i=2,t=f;" + b64("/etc/passwd")}, "\x1b_Gi=2;ENOTSUP: unsupported transmission\x1b\\"},
        {{"a=t,i=2,t=t;" + b64("/tmp/tty-graphics-protocol-x")},
         "\x1b_Gi=2;ENOTSUP: unsupported transmission\x1b\\"},
        {{"a=t,i=2,t=s;" + b64("/shm")}, "\x1b_Gi=2;ENOTSUP: unsupported transmission\x1b\\"},
        {{"a=t,i=2,f=24,s=1,v=1,o=z;" + pixel24}, "\x1b_Gi=2;EINVAL: bad payload\x1b\\"},
        {{"a=t,i=2,f=24,s=1,v=1,o=x;" + b64(zlibOf("\x01\x02\x03"))}, "\x1b_Gi=2;EINVAL: bad payload\x1b\\"},
        {{"a=t,i=2,f=24,s=1,v=1,o=z;" + b64(zlibOf("\x01\x02\x03"))}, "\x1b_Gi=2;OK\x1b\\"},
        {{"a=q,i=31,f=24,s=1,v=1;" + pixel24}, "\x1b_Gi=31;OK\x1b\\"},
        {{"a=q,i=31,f=24,s=9,v=1;" + pixel24}, "\x1b_Gi=31;EINVAL: bad payload\x1b\\"},
        {{"a=p,i=99"}, "\x1b_Gi=99;ENOENT: image not found\x1b\\"},
        {{"a=t,i=1,f=24,s=1,v=1;" + pixel24, "a=p,i=1,p=4294967295"},
         "\x1b_Gi=1;OK\x1b\\\x1b_Gi=1,p=4294967295;OK\x1b\\"},
        {{"a=t,I=7,f=24,s=1,v=1;" + pixel24, "a=p,I=7"}, "\x1b_Gi=1,I=7;OK\x1b\\\x1b_Gi=1,I=7;OK\x1b\\"},
        {{"a=d,d=i"}, "\x1b_G;EINVAL: missing image id\x1b\\"},
        {{"a=d,d=n"}, "\x1b_G;EINVAL: missing image number\x1b\\"},
        {{"a=d,d=p,x=1"}, "\x1b_G;EINVAL: missing cell position\x1b\\"},
        {{"a=d,d=q"}, "\x1b_G;EINVAL: missing cell position\x1b\\"},
        {{"a=d,d=x"}, "\x1b_G;EINVAL: missing column\x1b\\"},
        {{"a=d,d=y"}, "\x1b_G;EINVAL: missing row\x1b\\"},
        {{"a=d,d=r,x=1"}, "\x1b_G;EINVAL: missing id range\x1b\\"},
        {{"a=d,d=k"}, "\x1b_G;EINVAL: unsupported delete\x1b\\"},
        {{"a=d,d=a", "a=d,d=Z"}, ""},
        {{"a=p,U=1,i=1,P=1,Q=1"}, "\x1b_Gi=1;ENOENT: image not found\x1b\\"},
        {{"a=t,i=1,f=24,s=1,v=1;" + pixel24, "a=p,U=1,i=1,P=1"},
         "\x1b_Gi=1;OK\x1b\\\x1b_Gi=1;EINVAL: virtual placement cannot refer to parent\x1b\\"},
        {{"a=t,i=1,f=24,s=1,v=1;" + pixel24, "a=p,i=1,P=1,Q=1"},
         "\x1b_Gi=1;OK\x1b\\\x1b_Gi=1;ENOPARENT: parent placement not found\x1b\\"},
        {{"a=T,f=24,s=1,v=1;" + pixel24}, ""},
    };
    // A fresh host for each case keeps ids and pending transfers from leaking between cases, and a
    // failure names the case's last command.
    for (const Case& c : cases) {
        Host host;
        for (const std::string& command : c.commands)
            host.feed(command);
        EXPECT_EQ(host.replies, c.replies) << c.commands.back();
    }
}

TEST(KittyGraphicsState, RawFormatsBecomePremultipliedRgba) {
    Host host;
    // A 2 x 2 RGB image is 12 bytes and becomes 16 RGBA bytes: the first byte is kept and each
    // alpha is 255.
    host.feed("a=t,i=1,f=24,s=2,v=2;" + b64(std::string("\x01\x02\x03", 3) + std::string(9, '\x10')));
    const auto& rgb = host.state.images().at(1).payload;
    ASSERT_EQ(rgb.bytes->size(), 16u);
    EXPECT_EQ((*rgb.bytes)[0], 1);
    EXPECT_EQ((*rgb.bytes)[3], 255);
    EXPECT_EQ((*rgb.bytes)[15], 255);

    // Straight RGBA is premultiplied by alpha 128 with rounding (c × a + 127) / 255. For 200 that
    // is 25727 / 255, so 100; 100 and 50 become 50 and 25.
    host.feed("a=t,i=2,f=32,s=1,v=1;" + b64("\xc8\x64\x32\x80"));
    EXPECT_EQ(*host.state.images().at(2).payload.bytes, (std::vector<uint8_t>{100, 50, 25, 128}));
}

TEST(KittyGraphicsState, ChunkedTransfers) {
    // Three chunks make one image with the first chunk's keys.
    const std::string data = b64(std::string(12, '\x20'));
    Host host;
    host.feed("a=t,i=4,f=24,s=2,v=2,m=1;" + data.substr(0, 8));
    // The i=99 in the second chunk makes it a new command. That ends the i=4 transfer with an
    // error, and the m=0 chunk then completes i=99, whose four characters alone are a bad payload.
    host.feed("m=1,i=99;" + data.substr(8, 4)).feed("m=0;" + data.substr(12));
    EXPECT_EQ(host.take(), "\x1b_Gi=4;EINVAL: bad payload\x1b\\"
                           "\x1b_Gi=99;EINVAL: bad payload\x1b\\")
        << "a chunk with other keys is a new command";

    host.feed("a=t,i=4,f=24,s=2,v=2,m=1;" + data.substr(0, 8));
    host.feed("m=1;" + data.substr(8, 4)).feed("m=0;" + data.substr(12));
    EXPECT_EQ(host.take(), "\x1b_Gi=4;OK\x1b\\");
    EXPECT_EQ(host.state.images().at(4).payload.bytes->size(), 16u);

    // Chunks padded each on its own, split anywhere, or opened without data.
    host.feed("a=t,i=5,f=24,s=2,v=2,m=1").feed("m=1;" + b64("\x20\x20\x20\x20\x20"));
    host.feed("m=1;" + b64("\x20\x20\x20\x20")).feed("m=0;" + b64("\x20\x20\x20"));
    // A split after five characters cuts inside a base64 group and is still joined correctly.
    host.feed("a=t,i=6,f=24,s=2,v=2,m=1;" + data.substr(0, 5)).feed("m=0;" + data.substr(5));
    EXPECT_EQ(host.take(), "\x1b_Gi=5;OK\x1b\\\x1b_Gi=6;OK\x1b\\");
    EXPECT_EQ(host.state.images().at(5).payload.bytes->size(), 16u);

    // A new command while a transfer is pending aborts the transfer and runs.
    host.feed("a=t,i=8,f=24,s=1,v=1,m=1;AQ");
    EXPECT_TRUE(host.state.hasPendingTransfer());
    host.feed("a=t,i=9,f=24,s=1,v=1;" + pixel24);
    EXPECT_EQ(host.take(), "\x1b_Gi=8;EINVAL: bad payload\x1b\\\x1b_Gi=9;OK\x1b\\");
    EXPECT_FALSE(host.state.images().contains(8));

    // A delete drops the pending transfer silently.
    host.feed("a=t,i=8,f=24,s=1,v=1,m=1;AQ").feed("a=d");
    EXPECT_FALSE(host.state.hasPendingTransfer());
    EXPECT_EQ(host.take(), "");
}

TEST(KittyGraphicsState, PngHeaderIsCheckedBeforeDecoding) {
    Host host;
    const std::string file = pngFile(3, 2);
    host.feed("a=t,i=1,f=100;" + b64(file));
    EXPECT_EQ(host.take(), "\x1b_Gi=1;OK\x1b\\");
    const auto& png = host.state.images().at(1);
    EXPECT_EQ(png.payload.kind, KittyGraphicsPayload::Kind::png);
    // Counted as its pixels, or as what is kept when that is larger.
    EXPECT_EQ(png.byteSize, std::max<size_t>(3 * 2 * 4, file.size()));

    // A header claiming a side over 10,000 is refused, as is a picture whose
    // pixels would not fit the budget, whatever its encoded size.
    std::string wide = pngFile(1, 1);
    // Bytes 16 to 19 of a PNG are the big-endian width in its header chunk, set here to 0x2711 =
    // 10001.
    wide[16] = 0, wide[17] = 0, wide[18] = 0x27, wide[19] = 0x11; // 10001
    host.feed("a=t,i=2,f=100;" + b64(wide));
    EXPECT_EQ(host.take(), "\x1b_Gi=2;EINVAL: bad payload\x1b\\");
    // 20 x 20 x 4 = 1600 pixel bytes exceed this budget of 1000.
    Host small(1000);
    small.feed("a=t,i=2,f=100;" + b64(pngFile(20, 20)));
    EXPECT_EQ(small.take(), "\x1b_Gi=2;EINVAL: bad payload\x1b\\");

    // Cropping decodes the PNG into premultiplied RGBA.
    host.feed("a=p,i=1,x=1,w=1");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].payload.kind, KittyGraphicsPayload::Kind::rgba);
    EXPECT_EQ(host.shown[0].payload.width, 1);
    EXPECT_EQ(host.shown[0].payload.height, 2);
    // Premultiplying 0x80 by alpha 0x80 gives (128 × 128 + 127) / 255 = 16511 / 255, which is 64.
    EXPECT_EQ((*host.shown[0].payload.bytes)[0], (0x80 * 0x80 + 127) / 255);
    // x=3 starts the crop at the right edge of a 3-pixel-wide image, leaving nothing to show.
    host.feed("a=p,i=1,x=3");
    EXPECT_EQ(host.take(), "\x1b_Gi=1;OK\x1b\\\x1b_Gi=1;EINVAL: bad crop\x1b\\");
}

TEST(KittyGraphicsState, ZlibOutputIsCapped) {
    // A megabyte of zeros claiming to be one pixel is refused, not inflated.
    Host host;
    host.feed("a=t,i=1,f=32,s=1,v=1,o=z;" + b64(zlibOf(std::string(1 << 20, '\0'))));
    EXPECT_EQ(host.take(), "\x1b_Gi=1;EINVAL: bad payload\x1b\\");
    // "x" is not zlib data, so inflating it with a 10-byte cap gives nothing.
    EXPECT_EQ(ImageData::inflateCapped(ByteSpan(reinterpret_cast<const uint8_t*>("x"), 1), 10), std::nullopt);
}

TEST(KittyGraphicsState, BudgetEvictsLeastRecentlyUsed) {
    // 800 bytes is 10 × 20 pixels × 4 bytes each.
    const std::string image800 = b64(std::string(800, '\x01')); // f=32, 10 x 20
    Host host(1000);
    // A budget of 1000 holds one 800-byte image, so each new id evicts the one before it.
    for (int id = 1; id <= 3; ++id)
        host.feed("a=t,f=32,s=10,v=20,i=" + std::to_string(id) + ";" + image800);
    EXPECT_EQ(host.state.images().size(), 1u);
    EXPECT_TRUE(host.state.images().contains(3));
    EXPECT_EQ(host.state.totalImageBytes(), 800u);

    // Replacing an image subtracts its old size first.
    host.feed("a=t,f=32,s=10,v=20,i=3;" + image800);
    EXPECT_EQ(host.state.totalImageBytes(), 800u);

    // What is shown stays while images nothing shows go, oldest first.
    Host shown(2500);
    shown.feed("a=T,f=32,s=10,v=20,i=1;" + image800);
    shown.feed("a=t,f=32,s=10,v=20,i=2;" + image800).feed("a=t,f=32,s=10,v=20,i=3;" + image800);
    shown.feed("a=t,f=32,s=10,v=20,i=4;" + image800);
    EXPECT_TRUE(shown.state.images().contains(1));
    EXPECT_FALSE(shown.state.images().contains(2));
    EXPECT_TRUE(shown.state.images().contains(4));
    EXPECT_LE(shown.state.totalImageBytes(), 2500u);

    // Many tiny images cannot grow the store past its count either.
    Host many;
    // q=2 keeps replies quiet. Each pixel becomes 4 RGBA bytes, and the lowest ids are evicted
    // once the count limit is reached.
    for (size_t id = 1; id <= KittyGraphicsState::maxImages + 10; ++id)
        many.feed("a=t,q=2,f=24,s=1,v=1,i=" + std::to_string(id) + ";" + pixel24);
    EXPECT_EQ(many.state.images().size(), KittyGraphicsState::maxImages);
    EXPECT_FALSE(many.state.images().contains(1));
    EXPECT_EQ(many.state.totalImageBytes(), KittyGraphicsState::maxImages * 4);

    // An image larger than the whole budget is refused before it is decoded.
    Host tiny(100);
    // 800 bytes exceed a budget of 100, so the image is refused and nothing is counted.
    tiny.feed("a=t,f=32,s=10,v=20,i=1;" + image800);
    EXPECT_EQ(tiny.take(), "\x1b_Gi=1;EINVAL: bad payload\x1b\\");
    EXPECT_EQ(tiny.state.totalImageBytes(), 0u);
}

TEST(KittyGraphicsState, ImageNumbersSkipIdsInUse) {
    Host host;
    host.feed("a=t,i=1,f=24,s=1,v=1;" + pixel24).feed("a=t,i=2,f=24,s=1,v=1;" + pixel24);
    // Ids 1 and 2 are taken, so the image numbered 7 gets id 3.
    host.feed("a=t,I=7,f=24,s=1,v=1;" + pixel24);
    EXPECT_EQ(host.take(), "\x1b_Gi=1;OK\x1b\\\x1b_Gi=2;OK\x1b\\\x1b_Gi=3,I=7;OK\x1b\\");
    // i=0 is no id: nothing is stored and nothing answered.
    host.feed("a=t,i=0,f=24,s=1,v=1;" + pixel24);
    EXPECT_EQ(host.take(), "");
    EXPECT_FALSE(host.state.images().contains(0));
}

TEST(KittyGraphicsState, PlacementsAndDeletes) {
    Host host;
    host.screen.cursorCol = 4;
    host.screen.cursorRow = 2;
    // 20 x 40 pixels × 4 bytes; the host's 10 x 20 cells make that 2 x 2 cells.
    const std::string image = b64(std::string(20 * 40 * 4, '\x01')); // 2 x 2 cells
    host.feed("a=T,f=32,s=20,v=40,i=3,p=1,z=5,c=2,r=2;" + image);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].col, 4);
    EXPECT_EQ(host.shown[0].context.widthRequest, ImageSizeRequest::cells(2));
    EXPECT_FALSE(host.shown[0].context.preserveAspectRatio);
    const auto& record = host.state.placements().begin()->second;
    EXPECT_EQ(record.col, 4);
    EXPECT_EQ(record.row, 2);
    EXPECT_EQ(record.cols, 2);
    EXPECT_EQ(record.rows, 2);

    // Relative to that placement: its column and row plus the offsets.
    host.feed("a=p,i=3,p=2,P=3,Q=1,H=2,V=1");
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1].col, 6);
    EXPECT_EQ(host.shown[1].row, 3);
    EXPECT_TRUE(host.shown[1].context.isRelative);

    // A virtual placement records the cursor without showing anything, under
    // the next placement id not in use for the image (1 and 2 are).
    host.feed("a=p,i=3,U=1,c=10,r=3");
    EXPECT_EQ(host.shown.size(), 2u);
    auto virt = std::find_if(host.state.placements().begin(), host.state.placements().end(),
                             [](const auto& e) { return e.second.isVirtual; });
    ASSERT_NE(virt, host.state.placements().end());
    EXPECT_EQ(virt->first.placementId, 3u);
    EXPECT_EQ(virt->second.cols, 10);

    // By cell: (6, 3) 1-based is covered by the first and the virtual placement.
    host.feed("a=d,d=p,x=6,y=3");
    EXPECT_EQ(host.state.placements().size(), 1u);
    EXPECT_EQ(host.state.placements().count({3, 2}), 1u);
    // Everything visible: the image stays stored.
    host.feed("a=d,d=a");
    EXPECT_TRUE(host.state.placements().empty());
    EXPECT_TRUE(host.state.images().contains(3));
    EXPECT_EQ(host.removed.size(), 3u);

    // Upper case frees what nothing shows any more.
    host.feed("a=p,i=3,p=9").feed("a=d,d=I,i=3");
    EXPECT_TRUE(host.state.placements().empty());
    EXPECT_FALSE(host.state.images().contains(3));
    EXPECT_EQ(host.state.totalImageBytes(), 0u);
    // Deletes send no reply, and a placement's reply carries p only when the command gave one; the
    // virtual placement's reply has i alone.
    EXPECT_EQ(host.take(),
              "\x1b_Gi=3,p=1;OK\x1b\\\x1b_Gi=3,p=2;OK\x1b\\\x1b_Gi=3;OK\x1b\\\x1b_Gi=3,p=9;OK\x1b\\");
}
