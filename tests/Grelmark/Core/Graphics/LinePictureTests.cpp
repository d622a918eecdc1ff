// Pictures on buffer lines: sizing, slicing at the cell height, replacing
// what a new picture covers, following the lines as they scroll and leave,
// the inline picture files, and the image protocol's placements on lines.

#include "../TerminalTestSupport.h"
#include "Grelmark/Core/Graphics/EncodedPicture.h"
#include "Grelmark/Core/Graphics/KittyPlaceholder.h"
#include "Grelmark/Core/Graphics/LinePicture.h"
#include "Grelmark/Core/Graphics/PictureBox.h"
#include "Grelmark/Core/Strings/Base64.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

using namespace grelmark;
using grelmark::testing::TestTerminal;

namespace {

// The default cell when the host reports none: 10 x 16 pixels.
constexpr int cw = 10, ch = 16;

// A sixel string of one colour, `width` columns, `bands` bands of six rows.
std::string sixel(int width, int bands) {
    // The string opens a sixel sequence, sets colour register 1 to RGB 100;0;0 (full red on the
    // 0..100 scale) and selects it, so every band draws in that one opaque colour.
    std::string s = "\x1bPq#1;2;100;0;0#1";
    for (int b = 0; b < bands; ++b) {
        // A repeat of '~' (all six bits set) fills `width` columns of one band, so sixel(30, 6)
        // gives 30 x 36 pixels.
        s += "!" + std::to_string(width) + "~";
        // The '-' goes only between bands, so the string ends on the last band rather than on a
        // next-line.
        if (b + 1 < bands) s += "-";
    }
    return s + "\x1b\\";
}

// Missing lines and lines without images both give an empty list; the pointers refer to slices the
// line itself holds, so read them before feeding more.
std::vector<const ImageSlice*> slicesOn(Terminal& t, int line) {
    std::vector<const ImageSlice*> out;
    const BufferLine* l = t.activeBuffer().lines().peek(line);
    if (l && l->images)
        for (const ImageCell& c : *l->images)
            out.push_back(&LineImages::sliceOf(c));
    return out;
}

std::string b64(std::string_view bytes) {
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Every channel is 0x40 and then each fourth byte is overwritten with `alpha`, so a test can ask
// for a fully transparent or partly transparent picture.
std::string pngFile(int width, int height, uint8_t alpha = 255) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0x40);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = alpha;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call passes no buffer, so libpng only reports the needed size; the second writes
    // into a string of that size, and the resize trims it to what was written.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// Each scanline is the same row of grey 200, so the picture is flat and only its size matters.
std::string jpegFile(int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3, 200);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated `data` itself; the bytes are copied out before it is freed.
    std::string out(reinterpret_cast<char*>(data), size);
    std::free(data);
    return out;
}

// The write callback appends each chunk to the string reached through UserData, so the whole GIF
// ends up in `out` without a file.
std::string gifFile(int width, int height) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* f, const GifByteType* bytes, int n) {
            static_cast<std::string*>(f->UserData)->append(reinterpret_cast<const char*>(bytes), size_t(n));
            return n;
        },
        &error);
    // Colour 1 is green and every pixel uses index 1 below, so the picture is solid green.
    GifColorType colors[2] = {{0, 0, 0}, {0, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifPutScreenDesc(gif, width, height, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(size_t(width), 1);
    for (int y = 0; y < height; ++y)
        EGifPutLine(gif, line.data(), width);
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return out;
}

// An inline file sequence: `keys` adds options such as ";width=4" after inline=1, and the file
// follows the colon in base64, ended by BEL.
std::string inlineFile(const std::string& file, std::string_view keys) {
    return "\x1b]1337;File=inline=1" + std::string(keys) + ":" + b64(file) + "\x07";
}

} // namespace

TEST(LinePictures, SixelIsCutIntoSlicesOneCellHigh) {
    TestTerminal t;
    // "ab" leaves the cursor at column 2, where the picture starts; 30 pixels over 10-pixel cells
    // gives three columns.
    t.feed("ab").feed(sixel(30, 6)); // 30 x 36 pixels: three rows of 16, 16 and 4
    for (int line = 0; line < 3; ++line) {
        auto slices = slicesOn(t.terminal, line);
        ASSERT_EQ(slices.size(), 1u) << line;
        EXPECT_EQ(slices[0]->col, 2);
        EXPECT_EQ(slices[0]->cols, 3);
        EXPECT_EQ(slices[0]->sourceTop, line * ch);
        EXPECT_EQ(slices[0]->sourceRows, line < 2 ? ch : 4);
        EXPECT_EQ(slices[0]->picture->width(), 30);
        EXPECT_EQ(slices[0]->picture->rgba()[0], 255); // red, opaque
    }
    EXPECT_TRUE(slicesOn(t.terminal, 3).empty());
    // The cursor ends on the line below the picture, back at the column the picture started in.
    EXPECT_EQ(t.x(), 2);
    EXPECT_EQ(t.y(), 3);
}

TEST(LinePictures, ANewPictureReplacesWhatItCovers) {
    TestTerminal t;
    // The same place redrawn a hundred times (an animation) keeps one slice per line.
    for (int i = 0; i < 100; ++i)
        t.feed("\x1b[H").feed(sixel(40, 3));
    EXPECT_EQ(slicesOn(t.terminal, 0).size(), 1u);
    EXPECT_EQ(slicesOn(t.terminal, 1).size(), 1u);
    // A narrower picture over part of it leaves the wider one.
    t.feed("\x1b[H").feed(sixel(10, 1));
    EXPECT_EQ(slicesOn(t.terminal, 0).size(), 2u);
    // Pictures side by side share a line.
    t.feed("\x1b[1;20H").feed(sixel(10, 1));
    EXPECT_EQ(slicesOn(t.terminal, 0).size(), 3u);
}

TEST(LinePictures, SlicesScrollWithTheirLinesAndLeaveWithThem) {
    // The count is global, so the test compares against the value before its own terminal exists.
    const size_t before = LinePicture::bytesInUse();
    {
        TestTerminal t(80, 10, 20);
        t.feed("\x1b[5;1H").feed(sixel(20, 6));
        const BufferLine* first = t.terminal.activeBuffer().lines().peek(4);
        for (int i = 0; i < 5; ++i)
            t.feed("\r\n");
        // The lines moved up the screen; the slices with them.
        EXPECT_EQ(t.terminal.activeBuffer().lines().peek(4), first);
        EXPECT_EQ(slicesOn(t.terminal, 4).size(), 1u);
        EXPECT_GT(LinePicture::bytesInUse(), before);
        // 40 more lines exceed the 10 screen lines plus 20 of scrollback, so the picture's lines
        // are dropped and their bytes return to the starting count.
        for (int i = 0; i < 40; ++i)
            t.feed("\r\n");
        EXPECT_FALSE(t.terminal.activeBuffer().hasAnyImages());
        EXPECT_EQ(LinePicture::bytesInUse(), before);
    }
}

TEST(LinePictures, PicturesStayWithinTheBudgetDroppingTheOldestFirst) {
    // 4 MB pictures, more of them than the budget holds.
    TestTerminal t(200, 24, 10000);
    // 167 bands are 1002 rows, so each picture holds 1000 x 1002 x 4 = 4,008,000 bytes of RGBA.
    const std::string picture = sixel(1000, 167);
    // Ten more pictures than the budget can hold at once, so at least ten must be dropped along
    // the way.
    const int count = int(LinePicture::budgetBytes / (1000 * 1002 * 4)) + 10;
    for (int i = 0; i < count; ++i) {
        t.feed(picture);
        ASSERT_LE(LinePicture::bytesInUse(), LinePicture::budgetBytes) << i;
    }
    // The newest is shown; the oldest went to make room.
    EXPECT_EQ(slicesOn(t.terminal, t.terminal.activeBuffer().yBase() + t.y() - 1).size(), 1u);
    EXPECT_TRUE(slicesOn(t.terminal, 0).empty());
}

TEST(LinePictures, SlicesMoveWithTheirLinesWhenTheWidthChanges) {
    TestTerminal t(40, 10, 100);
    t.feed("\x1b[3;1H").feed(sixel(20, 3));
    t.terminal.resize(20, 10);
    int lines = 0;
    for (int i = 0; i < t.terminal.activeBuffer().lines().count(); ++i)
        lines += slicesOn(t.terminal, i).empty() ? 0 : 1;
    // At 20 columns the two-column slices still fit, so the same two lines carry them after the
    // reflow.
    EXPECT_EQ(lines, 2);
}

TEST(LinePictures, SizesFollowTheRequest) {
    // Cells of 8 x 16 pixels, as the cases bear out: five cells wide is 5 x 8 = 40 pixels.
    const PictureScreen screen{8, 16, 80, 24};
    struct Case {
        const char* name;
        PictureRequest request;
        int width, height, fillX, fillY, fillWidth, fillHeight;
    } cases[] = {
        {"auto", {}, 100, 48, 0, 0, 100, 48},
        {"cells wide, aspect kept", {ImageSizeRequest::cells(5), {}, true}, 40, 19, 0, 0, 40, 19},
        {"pixels high, aspect kept", {{}, ImageSizeRequest::pixels(24), true}, 50, 24, 0, 0, 50, 24},
        {"percent of the screen", {ImageSizeRequest::percent(50), {}, false}, 320, 48, 0, 0, 320, 48},
        {"both, stretched",
         {ImageSizeRequest::cells(10), ImageSizeRequest::cells(10), false},
         80,
         160,
         0,
         0,
         80,
         160},
        {"both, fitted and centred",
         {ImageSizeRequest::cells(10), ImageSizeRequest::cells(10), true},
         80,
         160,
         0,
         61,
         80,
         38},
        {"absurd sizes clamp", {ImageSizeRequest::pixels(2000000000), {}, false}, 10000, 48, 0, 0, 10000, 48},
    };
    for (const Case& c : cases) {
        const PictureBox b = PictureSizing::box(100, 48, c.request, screen);
        EXPECT_EQ(b.width, c.width) << c.name;
        EXPECT_EQ(b.height, c.height) << c.name;
        EXPECT_EQ(b.fillX, c.fillX) << c.name;
        EXPECT_EQ(b.fillY, c.fillY) << c.name;
        EXPECT_EQ(b.fillWidth, c.fillWidth) << c.name;
        EXPECT_EQ(b.fillHeight, c.fillHeight) << c.name;
    }
}

TEST(LinePictures, InlineFilesOfEachFormatAreShown) {
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {{"png", pngFile(30, 20)}, {"jpeg", jpegFile(30, 20)}, {"gif", gifFile(30, 20)}};
    for (const Case& c : cases) {
        TestTerminal t;
        t.feed(inlineFile(c.file, ""));
        auto slices = slicesOn(t.terminal, 0);
        ASSERT_EQ(slices.size(), 1u) << c.name;
        EXPECT_EQ(slices[0]->picture->width(), 30) << c.name;
        EXPECT_EQ(slices[0]->cols, 3) << c.name;
        EXPECT_EQ(slicesOn(t.terminal, 1).size(), 1u) << c.name;
        EXPECT_EQ(t.y(), 2) << c.name;
    }
}

TEST(LinePictures, InlineFileSizesAndBadFiles) {
    TestTerminal t;
    t.feed(inlineFile(pngFile(100, 50), ";width=4;height=auto"));
    EXPECT_EQ(slicesOn(t.terminal, 0)[0]->picture->width(), 40);
    EXPECT_EQ(slicesOn(t.terminal, 0)[0]->picture->height(), 20);
    EXPECT_EQ(t.y(), 2);
    // Not a picture, a damaged one, a header claiming sides beyond the
    // limit: nothing shown, the cursor stays.
    std::string damaged = pngFile(100, 50);
    damaged.resize(damaged.size() / 2);
    std::string huge = gifFile(4, 4);
    // Bytes 6 and 7 of a GIF hold the logical screen width, low byte first.
    huge[6] = char(0xFF), huge[7] = char(0x7F); // width 32767
    // The last case keeps only the first 40 bytes of a JPEG.
    for (const std::string& bad : {std::string("plain text"), damaged, huge, jpegFile(4, 4).substr(0, 40)}) {
        t.feed(inlineFile(bad, ""));
        EXPECT_EQ(t.y(), 2);
    }
    // The decoder refuses the enlarged header on its own, not only when the terminal feeds it.
    EXPECT_FALSE(ImageData::decodePicture(
        ByteSpan(reinterpret_cast<const uint8_t*>(huge.data()), huge.size()), size_t(1) << 30));
}

TEST(LinePictures, PlacementsOfTheImageProtocolLiveOnLines) {
    TestTerminal t(80, 10, 20);
    const std::string png = b64(pngFile(20, 32));
    // a=T sends and shows at once, f=100 marks PNG data, and i and p name the image and placement;
    // the OK reply echoes both ids.
    t.feed("\x1b_Ga=T,f=100,i=7,p=1;" + png + "\x1b\\");
    EXPECT_EQ(t.delegate.replies, "\x1b_Gi=7,p=1;OK\x1b\\");
    auto slices = slicesOn(t.terminal, 0);
    ASSERT_EQ(slices.size(), 1u);
    ASSERT_TRUE(slices[0]->kitty);
    EXPECT_EQ(slices[0]->kitty->imageId, 7u);
    EXPECT_EQ(slicesOn(t.terminal, 1).size(), 1u);
    EXPECT_EQ(t.x(), 2);
    EXPECT_EQ(t.y(), 2);
    // Placed again under the same ids: it moves, it is not doubled.
    t.feed("\x1b[5;1H\x1b_Ga=p,i=7,p=1,q=1\x1b\\");
    EXPECT_TRUE(slicesOn(t.terminal, 0).empty());
    EXPECT_EQ(slicesOn(t.terminal, 4).size(), 1u);
    // Deleting the placement takes its slices off the lines.
    t.feed("\x1b_Ga=d,d=i,i=7,q=2\x1b\\");
    EXPECT_FALSE(t.terminal.activeBuffer().hasAnyImages());
    EXPECT_EQ(t.terminal.kittyGraphicsState().images().size(), 1u);
}

TEST(LinePictures, PixelOffsetsShiftThePictureInsideItsFirstCell) {
    TestTerminal t;
    // 10 x 16 pixels moved by (4, 6): two columns and two rows, the margin transparent.
    t.feed("\x1b_Ga=T,f=100,i=5,X=4,Y=6,q=2;" + b64(pngFile(10, 16)) + "\x1b\\");
    auto top = slicesOn(t.terminal, 0);
    ASSERT_EQ(top.size(), 1u);
    const LinePicture& p = *top[0]->picture;
    EXPECT_EQ(p.width(), 14);
    EXPECT_EQ(p.height(), 22);
    EXPECT_EQ(top[0]->cols, 2);
    EXPECT_EQ(slicesOn(t.terminal, 1).size(), 1u);
    auto alpha = [&](int x, int y) { return p.rgba()[(size_t(y) * size_t(p.width()) + size_t(x)) * 4 + 3]; };
    // (3, 10) lies in the left margin and (4, 5) in the top margin; (4, 6) is the first drawn
    // pixel and (13, 21) the last.
    EXPECT_EQ(alpha(3, 10), 0);
    EXPECT_EQ(alpha(4, 5), 0);
    EXPECT_EQ(alpha(4, 6), 255);
    EXPECT_EQ(alpha(13, 21), 255);
}

TEST(LinePictures, PlacementsLeaveWithTheirLinesAndFreeTheirImages) {
    TestTerminal t(80, 5, 10);
    t.feed("\x1b_Ga=T,f=100,i=3,p=1,q=2;" + b64(pngFile(10, 16)) + "\x1b\\");
    // C=1 leaves the cursor where it was, so the second image lies over the same line and both
    // placements exist.
    t.feed("\x1b_Ga=T,f=100,i=4,p=1,q=2,C=1;" + b64(pngFile(10, 16)) + "\x1b\\");
    EXPECT_EQ(t.terminal.kittyGraphicsState().placements().size(), 2u);
    // 30 new lines exceed 5 screen lines plus 10 of scrollback, so both placements' lines are
    // dropped.
    for (int i = 0; i < 30; ++i)
        t.feed("\r\n");
    // The next command sees the lines gone; an upper-case delete frees the images.
    t.feed("\x1b_Ga=d,d=Z,z=99,q=2\x1b\\");
    EXPECT_TRUE(t.terminal.kittyGraphicsState().placements().empty());
    EXPECT_TRUE(t.terminal.kittyGraphicsState().images().empty());
}

TEST(LinePictures, RelativePlacementsFollowTheirParentWhenLinesFallOff) {
    TestTerminal t(80, 5, 2);
    t.feed("\x1b[5;4H\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1;" + b64(pngFile(10, 16)) + "\x1b\\");
    // Three scrolls: the ring fills and its oldest line goes, so every
    // index moves; the parent is now on index 3.
    t.feed("\n\n\n");
    ASSERT_EQ(t.terminal.activeBuffer().totalLinesTrimmed(), 1);
    ASSERT_EQ(slicesOn(t.terminal, 3).size(), 1u);
    t.feed("\x1b_Ga=T,f=100,i=2,p=2,P=1,Q=1,H=2,V=1;" + b64(pngFile(10, 16)) + "\x1b\\");
    EXPECT_EQ(t.delegate.replies, "\x1b_Gi=2,p=2;OK\x1b\\");
    auto child = slicesOn(t.terminal, 4);
    ASSERT_EQ(child.size(), 1u);
    EXPECT_EQ(child[0]->col, 5);
}

TEST(LinePictures, PlaceholderCellsDecode) {
    // The foreground's blue byte, 42, is read as the image id.
    const AttrColor fg = AttrColor::trueColor(0, 0, 42);
    const AttrColor other = AttrColor::ansi256(5);
    const char32_t row0col0[] = {KittyPlaceholder::character, 0x0305, 0x0305};
    const char32_t bare[] = {KittyPlaceholder::character};
    const char32_t row1[] = {KittyPlaceholder::character, 0x030D};
    const char32_t full[] = {KittyPlaceholder::character, 0x030D, 0x030E, 0x0310};
    // Columns 4, 5, 6 follow one another and each call passes the previous result, so the bare
    // cells continue the run at columns 1 and 2.
    auto first = KittyPlaceholder::decode(row0col0, 3, fg, std::nullopt, 0, 4, nullptr);
    ASSERT_TRUE(first);
    auto second = KittyPlaceholder::decode(bare, 1, fg, std::nullopt, 0, 5, &*first);
    auto third = KittyPlaceholder::decode(bare, 1, fg, std::nullopt, 0, 6, &*second);
    EXPECT_EQ(third->placeholderCol, 2);
    EXPECT_EQ(third->imageId, 42u);
    // Another colour breaks the run; a row mark alone starts at column 0.
    EXPECT_EQ(KittyPlaceholder::decode(bare, 1, other, std::nullopt, 0, 7, &*third)->placeholderCol, 0);
    // The marks used here stand for 0x0305 as 0, 0x030D as 1, 0x030E as 2 and 0x0310 as 3; the
    // underline colour's index 9 becomes the placement id.
    auto r1 = KittyPlaceholder::decode(row1, 2, fg, AttrColor::ansi256(9), 1, 0, nullptr);
    EXPECT_EQ(r1->placeholderRow, 1);
    EXPECT_EQ(r1->placementId, 9u);
    auto f = KittyPlaceholder::decode(full, 4, fg, std::nullopt, 0, 0, nullptr);
    EXPECT_EQ(f->placeholderRow, 1);
    EXPECT_EQ(f->placeholderCol, 2);
    // A third mark adds its index, 3, as the image id's top byte.
    EXPECT_EQ(f->imageId, 42u + 3u * (1u << 24));
    EXPECT_EQ(KittyPlaceholder::diacriticIndex(0x1D244), 296);
    // A cell with no characters decodes to nothing.
    EXPECT_FALSE(KittyPlaceholder::decode(bare + 0, 0, fg, std::nullopt, 0, 0, nullptr));
}
