// Recorded byte streams replayed into a terminal must end in the expected
// screen and cursor, whether fed whole or in arbitrary pieces.

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace grelmark;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// test rejects for the .screen file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds the text each .screen file holds: "cursor=row,col", a separator line, then every screen
// row. The column is clamped to cols - 1 because the cursor's x can equal cols after the last
// column has been written.
std::string screenOf(Terminal& terminal) {
    auto [x, y] = terminal.getCursorLocation();
    std::string text = "cursor=" + std::to_string(y) + "," + std::to_string(std::min(x, terminal.cols - 1)) +
                       "\n--- screen ---\n";
    for (int row = 0; row < terminal.rows; ++row)
        text += terminal.screenRowText(row) + "\n";
    return text;
}

std::vector<std::filesystem::path> recordings() {
    std::vector<std::filesystem::path> found;
    // Both folders are scanned and an absent one is skipped; sorting the paths keeps the order,
    // and so the random piece sizes each file gets, the same on every run.
    for (const char* dir : {"tests/data/replay", "tests/data/recordings"}) {
        std::filesystem::path folder = std::filesystem::path(KORVID_SOURCE_DIR) / dir;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".vt") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(ReplayRecordings, EndInTheExpectedScreen) {
    auto files = recordings();
    ASSERT_FALSE(files.empty());
    // One fixed seed for the whole loop, so each file's piece sizes depend on the files before it.
    std::mt19937 random(1234);
    for (const auto& vt : files) {
        SCOPED_TRACE(vt.filename().string());
        std::string bytes = readFile(vt);
        std::string expected = readFile(std::filesystem::path(vt).replace_extension(".screen"));
        ASSERT_FALSE(expected.empty()) << "no expected screen";

        // Every recording is checked on an 80x24 terminal with 1000 lines of scrollback, the same
        // size for the whole feed and for the pieces.
        grelmark::testing::TestTerminal whole(80, 24, 1000);
        whole.feed(bytes);
        EXPECT_EQ(screenOf(whole.terminal), expected);

        for (int round = 0; round < 3; ++round) {
            grelmark::testing::TestTerminal pieces(80, 24, 1000);
            size_t at = 0;
            while (at < bytes.size()) {
                // Piece sizes from 1 to 64 bytes cut escape sequences and UTF-8 characters at
                // arbitrary points; the final screen must still equal the expected one.
                size_t n = std::min(bytes.size() - at, size_t(1 + random() % 64));
                pieces.feed(std::string_view(bytes).substr(at, n));
                at += n;
            }
            EXPECT_EQ(screenOf(pieces.terminal), expected) << "fed in pieces, round " << round;
        }
    }
}
