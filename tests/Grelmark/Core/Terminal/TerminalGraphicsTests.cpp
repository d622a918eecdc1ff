// Pictures through the terminal: sixel strings and image-protocol commands
// placed at the cursor, their replies, and the graphics-attribute query.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include "Grelmark/Core/Strings/Base64.h"

#include <gtest/gtest.h>

using namespace grelmark;

namespace {

class PictureDelegate : public grelmark::testing::RecordingDelegate {
public:
    struct Bitmap {
        int width, height;
        std::vector<uint8_t> rgba;
    };
    std::vector<Bitmap> bitmaps;
    std::optional<std::pair<int, int>> cellSize = std::pair{10, 20};

    void createImageFromBitmap(Terminal&, ByteSpan rgba, int width, int height) override {
        bitmaps.push_back({width, height, {rgba.begin(), rgba.end()}});
    }
    std::optional<std::pair<int, int>> cellSizeInPixels(Terminal&) override { return cellSize; }
};

struct PictureTerminal {
    PictureDelegate delegate;
    Terminal terminal;
    explicit PictureTerminal(int cols = 80, int rows = 24)
        : terminal(&delegate, grelmark::testing::TestTerminal::options(cols, rows, 100)) {}
    PictureTerminal& feed(std::string_view bytes) {
        terminal.feed(bytes);
        return *this;
    }
    std::string replies() { return std::exchange(delegate.replies, {}); }
    std::pair<int, int> cursor() const { return terminal.getCursorLocation(); }
};

std::string b64(std::string_view bytes) {
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace

TEST(TerminalGraphics, SixelPictureAtTheCursor) {
    PictureTerminal t;
    // 3 x 46 pixels: three rows of 20-pixel cells.
    std::string bands;
    for (int i = 0; i < 7; ++i)
        bands += "!3~-";
    bands += "!3N"; // four more rows: 46
    t.feed("\x1b[2;5H\x1bPq#0;2;100;0;0#0" + bands + "\x1b\\");
    ASSERT_EQ(t.delegate.bitmaps.size(), 1u);
    EXPECT_EQ(t.delegate.bitmaps[0].width, 3);
    EXPECT_EQ(t.delegate.bitmaps[0].height, 46);
    EXPECT_EQ(t.delegate.bitmaps[0].rgba[0], 255);
    // Below the picture, in the column it started in.
    EXPECT_EQ(t.cursor(), (std::pair{4, 4}));

    // At the bottom the screen scrolls to make room.
    t.feed("\x1b[24;1H\x1bPq#1~~\x1b\\");
    EXPECT_EQ(t.cursor(), (std::pair{0, 23}));
    EXPECT_EQ(t.terminal.activeBuffer().yBase(), 1);

    // A string with no picture in it shows nothing and leaves the cursor.
    t.feed("\x1b[5;5H\x1bPq$$--\x1b\\");
    EXPECT_EQ(t.delegate.bitmaps.size(), 2u);
    EXPECT_EQ(t.cursor(), (std::pair{4, 4}));
}

TEST(TerminalGraphics, KittyCommandsAnswerThroughTheTerminal) {
    PictureTerminal t;
    t.feed("\x1b_Ga=q,i=31,f=24,s=1,v=1;" + b64("\x01\x02\x03") + "\x1b\\");
    EXPECT_EQ(t.replies(), "\x1b_Gi=31;OK\x1b\\");

    t.terminal.cc.send8bit = true;
    t.feed("\x1b_Ga=p,i=4\x1b\\");
    EXPECT_EQ(t.replies(), "\x9fGi=4;ENOENT: image not found\x9c");
    t.terminal.cc.send8bit = false;

    // 25 x 50 pixels in 10 x 20 cells: 3 columns, 3 rows, cursor right and below.
    t.feed("\x1b[3;4H\x1b_Ga=T,i=1,p=7,f=24,s=25,v=50;" + b64(std::string(25 * 50 * 3, '\x40')) + "\x1b\\");
    EXPECT_EQ(t.replies(), "\x1b_Gi=1,p=7;OK\x1b\\");
    ASSERT_EQ(t.delegate.bitmaps.size(), 1u);
    EXPECT_EQ(t.cursor(), (std::pair{6, 5}));
    const auto& record = t.terminal.kittyGraphicsState().placements().begin()->second;
    EXPECT_EQ(record.col, 3);
    EXPECT_EQ(record.row, 2);
    EXPECT_EQ(record.cols, 3);
    EXPECT_EQ(record.rows, 3);

    // C=1 keeps the cursor; c and r choose the cells.
    t.feed("\x1b[1;1H\x1b_Ga=p,i=1,C=1,c=5,r=2,q=1\x1b\\");
    EXPECT_EQ(t.cursor(), (std::pair{0, 0}));
    t.feed("\x1b_Ga=p,i=1,c=5,r=2,q=1\x1b\\");
    EXPECT_EQ(t.cursor(), (std::pair{5, 2}));
    EXPECT_EQ(t.replies(), "");
}

TEST(TerminalGraphics, GraphicsAttributeQuery) {
    struct Case {
        const char* query;
        const char* reply;
    };
    const Case cases[] = {
        {"\x1b[?1;1;0S", "\x1b[?1;0;1024S"},    {"\x1b[?1;4;0S", "\x1b[?1;0;1024S"},
        {"\x1b[?1;3;16S", "\x1b[?1;0;1024S"},   {"\x1b[?1;9S", "\x1b[?1;2;0S"},
        {"\x1b[?2;1;0S", "\x1b[?2;0;800;480S"}, {"\x1b[?2;4;0S", "\x1b[?2;0;10000;10000S"},
        {"\x1b[?3;1;0S", "\x1b[?3;1;0S"},       {"\x1b[?S", "\x1b[?0;1;0S"},
    };
    for (const Case& c : cases) {
        PictureTerminal t(80, 24);
        t.feed(c.query);
        EXPECT_EQ(t.replies(), c.reply) << c.query + 1;
    }
    // Plain CSI S still scrolls.
    PictureTerminal t(10, 3);
    t.feed("a\x1b[S");
    EXPECT_EQ(t.terminal.screenRowText(0), "");
}

TEST(TerminalGraphics, ScreenClearsTakeThePicturesAlong) {
    const std::string image = b64("\x01\x02\x03");
    auto place = [&](PictureTerminal& t, int id) {
        t.feed("\x1b_Ga=T,q=2,f=24,s=1,v=1,i=" + std::to_string(id) + ";" + image + "\x1b\\");
    };
    PictureTerminal t;
    place(t, 1);
    // The alternate screen starts without pictures and leaves none behind.
    t.feed("\x1b[?1049h");
    place(t, 2);
    EXPECT_EQ(t.terminal.kittyGraphicsState().placements().size(), 2u);
    t.feed("\x1b[?1049l");
    EXPECT_EQ(t.terminal.kittyGraphicsState().placements().size(), 1u);
    EXPECT_FALSE(t.terminal.kittyGraphicsState().images().contains(2));
    EXPECT_TRUE(t.terminal.kittyGraphicsState().images().contains(1));

    // A full erase and a reset take everything.
    t.feed("\x1b[2J");
    EXPECT_TRUE(t.terminal.kittyGraphicsState().placements().empty());
    EXPECT_TRUE(t.terminal.kittyGraphicsState().images().empty());
    place(t, 3);
    t.feed("\x1b"
           "c");
    EXPECT_TRUE(t.terminal.kittyGraphicsState().images().empty());
}
