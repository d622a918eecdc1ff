// `grelmark replay --png` against pictures checked by eye: the tool draws the
// final screen of each recording with the test fonts through the row data.
#include "Grelmark/Render/ScreenPicture.h"
#include "IsolatedFonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace grelmark::render;

namespace {

// Each recording `<name>.txt` sits next to its checked picture `<name>.png` in this one folder.
const std::string pictures = std::string(KORVID_SOURCE_DIR) + "/tests/Grelmark/Render/data/pictures/";

// Pixels whose channels differ by more than `channelTolerance` count as
// different; a picture may have at most `allowedShare` of them (antialiasing
// may move with the FreeType release).
struct Comparison {
    // When the sizes differ, `compare` returns at once, so `differing` and `total` stay 0 and only
    // `sameSize` means anything.
    bool sameSize = false;
    long differing = 0;
    long total = 0;
};

// Walks the RGBA bytes four at a time and compares red, green and blue only, so alpha never
// counts. A pixel counts once, on its first channel past the tolerance: 100 against 160 differs by
// 60 > 48 and counts, while 100 against 140 does not.
Comparison compare(const Picture& a, const Picture& b, int channelTolerance = 48) {
    Comparison c;
    c.sameSize = a.width == b.width && a.height == b.height;
    if (!c.sameSize) return c;
    // The product is taken in `long` so that a large picture's pixel count does not overflow
    // `int`.
    c.total = long(a.width) * a.height;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) {
            if (std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])) > channelTolerance) {
                c.differing++;
                break;
            }
        }
    }
    return c;
}

} // namespace

class ReplayPicture : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplayPicture, MatchesTheCheckedPicture) {
    const std::string name = GetParam();
    // `shared()` sets FONTCONFIG_FILE in this process before `std::system`, so the tool inherits
    // the isolated fonts. The drawn picture goes into that temporary folder, which the fonts
    // object removes at exit.
    test::IsolatedFonts& fonts = test::IsolatedFonts::shared(); // FONTCONFIG_FILE for the tool
    const std::string out = (fonts.folder / (name + ".png")).string();
    // The grid, font and size must match those the checked pictures were drawn with. The tool's
    // standard output is thrown away.
    const std::string command =
        std::string(KORVID_BINARY_DIR) + "/Grelmark/grelmark replay --cols 48 --rows 6 " +
        "--font 'JetBrains Mono' --size 12 --png '" + out + "' '" + pictures + name + ".txt' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::string expectedPath = pictures + name + ".png";
    // With KORVID_UPDATE_EXPECTED set, the new picture replaces the checked one before the
    // comparison, which then passes.
    if (std::getenv("KORVID_UPDATE_EXPECTED"))
        std::filesystem::copy_file(out, expectedPath, std::filesystem::copy_options::overwrite_existing);
    Picture actual, expected;
    std::string error;
    ASSERT_TRUE(readPng(out, actual, error)) << error;
    ASSERT_TRUE(readPng(expectedPath, expected, error)) << expectedPath << ": " << error;
    const Comparison c = compare(actual, expected);
    ASSERT_TRUE(c.sameSize) << actual.width << "x" << actual.height << " against " << expected.width << "x"
                            << expected.height;
    // Allows at most one differing pixel in 200 (0.5%): of 100000 pixels, 500 may differ and 501
    // fail.
    EXPECT_LE(c.differing * 200, c.total)
        << c.differing << " of " << c.total << " pixels differ; the picture drawn is " << out;
    // The drawn picture is kept only on failure, so the path in the message above still exists.
    if (c.differing * 200 <= c.total) std::filesystem::remove(out);
}

INSTANTIATE_TEST_SUITE_P(Screens, ReplayPicture,
                         ::testing::Values("cjk", "emoji", "marks", "box", "styles", "underlines"));

TEST(ReplayPictureTool, RefusesAnUnwritablePicture) {
    test::IsolatedFonts::shared();
    const std::string command = std::string(KORVID_BINARY_DIR) +
                                "/Grelmark/grelmark replay --png /nonexistent-dir/x.png '" + pictures +
                                "cjk.txt' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // `std::system` returns a wait status, so the exit code is decoded from it. An unwritable PNG
    // path must end the tool with exit code 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}
