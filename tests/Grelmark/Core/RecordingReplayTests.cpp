// Real programs' output, recorded once under the headless host, replayed
// here: the final screen and cursor must be the ones the reference terminal
// showed for the same bytes (tests/data/recordings, see record.sh there).

#include "Grelmark/Core/Terminal/Terminal.h"
#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace grelmark::testing {
namespace {

struct ExpectedScreen {
    int row = 0;
    int col = 0;
    std::vector<std::string> lines;
};

std::string recordingPath(const std::string& name) {
    return std::string(KORVID_SOURCE_DIR) + "/tests/data/recordings/" + name;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "cursor=ROW,COL", "--- screen ---", then one line per row.
ExpectedScreen readScreen(const std::string& path) {
    std::ifstream in(path);
    ExpectedScreen screen;
    std::string line;
    std::getline(in, line);
    std::sscanf(line.c_str(), "cursor=%d,%d", &screen.row, &screen.col);
    std::getline(in, line);
    while (std::getline(in, line))
        screen.lines.push_back(line);
    return screen;
}

// Feeds the recording in chunks whose sizes `nextChunk` picks and describes
// every difference from the expected screen.
std::string replayDifferences(const std::vector<uint8_t>& bytes, const ExpectedScreen& expected,
                              const std::function<size_t()>& nextChunk) {
    TestTerminal t(80, 24, 1000);
    for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min(nextChunk(), bytes.size() - at);
        t.terminal.feed(ByteSpan(bytes.data() + at, n));
        at += n;
    }
    std::ostringstream out;
    for (int row = 0; row < 24; ++row) {
        std::string want = row < int(expected.lines.size()) ? expected.lines[size_t(row)] : "";
        if (t.row(row) != want)
            out << "row " << row << ":\n  got  '" << t.row(row) << "'\n  want '" << want << "'\n";
    }
    // The pending-wrap column is where the reference terminal shows the last one.
    int col = std::min(t.x(), 79);
    if (t.y() != expected.row || col != expected.col)
        out << "cursor " << t.y() << "," << col << " want " << expected.row << "," << expected.col << "\n";
    return out.str();
}

class RecordingReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordingReplay, FinalScreenMatchesReference) {
    const std::string name = GetParam();
    const auto bytes = readBytes(recordingPath(name + ".vt"));
    const auto expected = readScreen(recordingPath(name + ".screen"));
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_EQ(expected.lines.size(), 24u) << name;

    EXPECT_EQ(replayDifferences(bytes, expected, [] { return size_t(1) << 20; }), "") << name << " (whole)";

    // Sequences and UTF-8 characters cut at every kind of boundary.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> size(1, 64);
        EXPECT_EQ(replayDifferences(bytes, expected, [&] { return size(rng); }), "")
            << name << " (chunks, seed " << seed << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, RecordingReplay,
                         ::testing::Values("vim", "less", "top", "tmux", "ls", "unicode_mix"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace grelmark::testing
