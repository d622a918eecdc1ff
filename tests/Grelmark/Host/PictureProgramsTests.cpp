// Real picture programs on a real pseudo-terminal: their sixel strings and
// image-protocol commands must turn into pictures of the right size.

#include "Grelmark/Host/HeadlessTerminal.h"
#include "Grelmark/Host/PollExecutor.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

using namespace grelmark;
using namespace std::chrono_literals;

namespace {

// True when the path exists and may be executed, so tests can skip absent programs.
bool have(const char* path) {
    return ::access(path, X_OK) == 0;
}

// A 40 x 30 picture: red on the left half, blue on the right.
std::filesystem::path writePicture() {
    constexpr int width = 40, height = 30;
    // Four bytes per pixel, row after row, in the RGBA order PNG_FORMAT_RGBA expects.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + size_t(x)) * 4];
            p[0] = x < width / 2 ? 255 : 0;
            p[1] = 0;
            p[2] = x < width / 2 ? 0 : 255;
            p[3] = 255;
        }
    // The pid in the file name keeps concurrent test processes from sharing one file.
    auto path =
        std::filesystem::temp_directory_path() / ("grelmark-picture-" + std::to_string(::getpid()) + ".png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // A failed write is reported as a test failure, but the path is returned all the same.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

struct PictureRun {
    PollExecutor loop;
    bool ended = false;
    HeadlessTerminal host;

    // Cells of 10 × 20 pixels let tests work out how many rows or columns a picture covers.
    PictureRun() : host(loop, options(), [this](std::optional<int>) { ended = true; }) {
        host.cellSize = std::pair{10, 20};
    }
    static TerminalOptions options() {
        TerminalOptions o;
        o.cols = 80;
        o.rows = 24;
        return o;
    }
    bool run(const std::string& program, const std::vector<std::string>& args) {
        const std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                                      "PATH=/usr/bin:/bin"};
        // Returns false if the program does not start, and otherwise whether it exited within 20
        // s.
        if (!host.process().startProcess(program, args, environment)) return false;
        return loop.runUntil([&] { return ended; }, 20s);
    }
    // 0xRRGGBB of a pixel of the first picture.
    uint32_t pixel(int x, int y) const {
        // Reads the first stored picture using its own width, so callers must first check that
        // there is one.
        const auto& image = host.images.front();
        const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

} // namespace

TEST(PicturePrograms, Img2sixel) {
    if (!have("/usr/bin/img2sixel")) GTEST_SKIP() << "img2sixel is not installed";
    const auto picture = writePicture();
    PictureRun r;
    ASSERT_TRUE(r.run("/usr/bin/img2sixel", {picture.string()}));
    std::filesystem::remove(picture);
    ASSERT_EQ(r.host.images.size(), 1u);
    EXPECT_EQ(r.host.images[0].width, 40);
    EXPECT_EQ(r.host.images[0].height, 30);
    // The program quantises to whole percents: 97 % of full red.
    EXPECT_EQ(r.pixel(5, 5) & 0xF0F0F0, 0xF00000u);
    EXPECT_EQ(r.pixel(35, 25) & 0xF0F0F0, 0x0000F0u);
    // 30 pixels in 20-pixel cells: two rows, the cursor below them.
    EXPECT_GE(r.host.terminal().getCursorLocation().second, 2);
}

TEST(PicturePrograms, ChafaSixelAndImageProtocol) {
    if (!have("/usr/bin/chafa")) GTEST_SKIP() << "chafa is not installed";
    const auto picture = writePicture();
    for (const char* format : {"sixel", "kitty"}) {
        SCOPED_TRACE(format);
        PictureRun r;
        ASSERT_TRUE(
            r.run("/usr/bin/chafa", {"-f", format, "--size", "8x3", "--animate", "off", picture.string()}));
        ASSERT_EQ(r.host.images.size(), 1u);
        const auto& image = r.host.images[0];
        EXPECT_GT(image.width, 0);
        EXPECT_GT(image.height, 0);
        // 8 cells of 10 pixels: the picture may be at most 80 pixels wide.
        EXPECT_LE(image.width, 80);
        // Left red, right blue, whatever the scale.
        EXPECT_EQ(r.pixel(image.width / 8, image.height / 2) & 0xF00000, 0xF00000u);
        EXPECT_EQ(r.pixel(image.width * 7 / 8, image.height / 2) & 0x0000F0, 0x0000F0u);
    }
    std::filesystem::remove(picture);
}
