// Pictures from real picture programs, recorded under `grelmark host` and
// drawn by `grelmark replay --png`, against pictures checked by eye: sixel
// (chafa, img2sixel), the image protocol (chafa, timg), an inline file
// (timg) and a virtual placement drawn through placeholder cells.
//
// The recordings were made with
//   grelmark host --cols 40 --rows 10 --cell-size 10x21 --record NAME.rec -- PROGRAM landscape.png
// (chafa -f sixel|kitty --size 16x5 --animate off, img2sixel, timg -pk|-pi -g16x5).

#include "Grelmark/Render/ScreenPicture.h"
#include "IsolatedFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace grelmark::render;

namespace {

const std::string images = std::string(KORVID_SOURCE_DIR) + "/tests/Grelmark/Render/data/images/";

// The share of pixels (in 1/1000) whose channels differ by more than `tolerance`.
long differingPerMille(const Picture& a, const Picture& b, int tolerance = 40) {
    long differing = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])) > tolerance) {
                ++differing;
                break;
            }
    return differing * 1000 / std::max<long>(1, long(a.rgba.size() / 4));
}

} // namespace

class ImageReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(ImageReplay, MatchesTheCheckedPicture) {
    const std::string name = GetParam();
    test::IsolatedFonts& fonts = test::IsolatedFonts::shared();
    const std::string out = (fonts.folder / (name + ".png")).string();
    const std::string command = std::string(KORVID_BINARY_DIR) +
                                "/Grelmark/grelmark replay --cols 40 --rows 10 --cell-size 10x21 "
                                "--font 'JetBrains Mono' --size 12 --png '" +
                                out + "' '" + images + name + ".rec' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string expectedPath = images + name + ".png";
    if (std::getenv("KORVID_UPDATE_EXPECTED"))
        std::filesystem::copy_file(out, expectedPath, std::filesystem::copy_options::overwrite_existing);
    Picture actual, expected;
    std::string error;
    ASSERT_TRUE(readPng(out, actual, error)) << error;
    ASSERT_TRUE(readPng(expectedPath, expected, error)) << expectedPath << ": " << error;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    const long perMille = differingPerMille(actual, expected);
    EXPECT_LE(perMille, 5) << "the picture drawn is " << out;
    if (perMille <= 5) std::filesystem::remove(out);
}

INSTANTIATE_TEST_SUITE_P(Programs, ImageReplay,
                         ::testing::Values("chafa-sixel", "chafa-kitty", "img2sixel", "timg-kitty",
                                           "timg-inline", "placeholders"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
