// Real programs' output, recorded once under the headless host, replayed
// here whole, byte by byte and in random chunks: the final state (every
// row's text and renditions, the cursor, modes, title and replies) must be
// the one in NAME.state beside NAME.vt (tests/data/recordings, see
// README.md there).
// A difference is reported as the first differing cell with its rendition.

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Terminal/TerminalStateText.h"
#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

namespace grelmark::testing {
namespace {

const std::string recordingsDir = std::string(KORVID_SOURCE_DIR) + "/tests/data/recordings/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> recordingNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(recordingsDir))
        if (entry.path().extension() == ".vt") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Feeds `bytes` in chunks whose sizes `nextChunk` picks, as `grelmark replay`
// does (10,000 lines of scrollback), and keeps every reply.
struct Replay {
    TestTerminal t;
    Replay(int cols, int rows, const std::string& bytes, const std::function<size_t()>& nextChunk)
        : t(cols, rows, 10000) {
        for (size_t at = 0; at < bytes.size();) {
            size_t n = std::min(nextChunk(), bytes.size() - at);
            t.terminal.feed(std::string_view(bytes).substr(at, n));
            at += n;
        }
    }
    std::string state() const { return TerminalStateText::describe(t.terminal, t.delegate.replies); }
};

// The row a line belongs to: the last "row N" line at or before `index`.
int rowOfLine(const std::vector<std::string>& lines, size_t index) {
    for (size_t i = std::min(index + 1, lines.size()); i-- > 0;) {
        int row = -1;
        if (std::sscanf(lines[i].c_str(), "row %d", &row) == 1) return row;
    }
    return -1;
}

// Row `row` of a state text: its text, and each column's rendition.
struct ExpectedRow {
    std::string text;
    std::map<int, std::string> renditions;
};

ExpectedRow expectedRow(const std::vector<std::string>& lines, int row) {
    ExpectedRow out;
    const std::string prefix = "row " + std::to_string(row);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, prefix.size(), prefix) != 0 ||
            (lines[i].size() > prefix.size() && lines[i][prefix.size()] != ' ' &&
             lines[i][prefix.size()] != ':'))
            continue;
        size_t colon = lines[i].find(':');
        out.text = colon + 2 <= lines[i].size() ? lines[i].substr(colon + 2) : "";
        for (size_t j = i + 1; j < lines.size() && lines[j].starts_with("  "); ++j) {
            int first = 0, last = 0, used = 0;
            if (std::sscanf(lines[j].c_str(), " %d-%d %n", &first, &last, &used) < 2) continue;
            for (int col = first; col <= last; ++col)
                out.renditions[col] = lines[j].substr(size_t(used));
        }
        break;
    }
    return out;
}

std::string firstScalar(const std::string& text, size_t at) {
    if (at >= text.size()) return " ";
    size_t end = at + 1;
    while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80)
        ++end;
    return text.substr(at, end - at);
}

// The first cell of screen row `row` whose character or rendition differs
// from the expected text; empty when the cells agree.
std::string firstDifferingCell(const Terminal& terminal, const ExpectedRow& want, int row) {
    const Buffer& buffer = terminal.activeBuffer();
    const BufferLine* line = buffer.lines().peek(buffer.yBase() + row);
    size_t at = 0;
    for (int col = 0; col < terminal.getDims().first; ++col) {
        const CharData& cell = line && col < line->count() ? (*line)[col] : CharData::Null;
        const std::string got = TerminalStateText::cellText(terminal, cell);
        const std::string gotRendition =
            TerminalStateText::renditionText(terminal.attributeOf(cell), terminal.linkOf(cell), &terminal);
        std::string wantChar = got;
        bool textDiffers = false;
        if (cell.width != 0) {
            const std::string padded = at < want.text.size() ? want.text.substr(at, got.size()) : "";
            textDiffers = !(padded == got || (got == " " && at >= want.text.size()));
            if (textDiffers) wantChar = firstScalar(want.text, at);
            at += got.size();
        }
        auto found = want.renditions.find(col);
        const std::string wantRendition = found == want.renditions.end() ? "" : found->second;
        if (textDiffers || wantRendition != gotRendition)
            return "row " + std::to_string(row) + " col " + std::to_string(col) + ": expected '" + wantChar +
                   "' {" + wantRendition + "}, actual '" + got + "' {" + gotRendition + "}\n";
    }
    return {};
}

// Empty when `actual` is `expected`; else the first difference, as a cell
// when it is in a row, and the first pair of lines that differ.
std::string firstDifference(const std::string& expectedText, const std::string& actualText,
                            const Terminal& terminal) {
    if (expectedText == actualText) return {};
    const auto expected = splitLines(expectedText), actual = splitLines(actualText);
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    const std::string wantLine = i < expected.size() ? expected[i] : "<end>";
    const std::string gotLine = i < actual.size() ? actual[i] : "<end>";
    std::string out;
    const int rowExpected = rowOfLine(expected, i), rowActual = rowOfLine(actual, i);
    if (rowExpected >= 0 && rowActual >= 0) {
        const int row = std::min(rowExpected, rowActual);
        out = firstDifferingCell(terminal, expectedRow(expected, row), row);
    }
    return out + "line " + std::to_string(i + 1) + ":\n  expected: " + wantLine + "\n  actual:   " + gotLine +
           "\n";
}

class RecordingReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordingReplay, FinalStateMatchesWholeAndChunked) {
    const std::string name = GetParam();
    const std::string bytes = readFile(recordingsDir + name + ".vt");
    const std::string expected =
        TerminalStateText::withoutComments(readFile(recordingsDir + name + ".state"));
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_TRUE(expected.starts_with(std::string(TerminalStateText::header) + "\n"))
        << name << ".state: missing or not in the current format";
    int cols = 0, rows = 0;
    ASSERT_EQ(std::sscanf(expected.c_str() + expected.find("\nsize ") + 1, "size %dx%d", &cols, &rows), 2)
        << name;

    Replay whole(cols, rows, bytes, [] { return size_t(1) << 20; });
    EXPECT_EQ(firstDifference(expected, whole.state(), whole.t.terminal), "") << name << " (whole)";

    Replay bytewise(cols, rows, bytes, [] { return size_t(1); });
    EXPECT_EQ(firstDifference(expected, bytewise.state(), bytewise.t.terminal), "")
        << name << " (byte by byte)";

    // Sequences and UTF-8 characters cut at every kind of boundary.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> size(1, seed == 3 ? 4096 : 64);
        Replay chunked(cols, rows, bytes, [&] { return size(rng); });
        EXPECT_EQ(firstDifference(expected, chunked.state(), chunked.t.terminal), "")
            << name << " (chunks, seed " << seed << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, RecordingReplay, ::testing::ValuesIn(recordingNames()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); },
                                 '_');
                             return name;
                         });

// The report names the first differing cell with both renditions.
TEST(RecordingReplayReport, NamesTheFirstDifferingCell) {
    Replay replay(10, 2, "ab\x1b[1;31mcd\x1b[m", [] { return size_t(64); });
    std::string expected = replay.state();
    const std::string from = "  2-3 fg=1 bold\n", to = "  2-2 fg=1 bold\n  3-3 fg=2 bold\n";
    ASSERT_NE(expected.find(from), std::string::npos) << expected;
    expected.replace(expected.find(from), from.size(), to);
    const std::string report = firstDifference(expected, replay.state(), replay.t.terminal);
    EXPECT_TRUE(report.starts_with("row 0 col 3: expected 'd' {fg=2 bold}, actual 'd' {fg=1 bold}\n"))
        << report;

    std::string text = replay.state();
    text.replace(text.find("row 0: abcd"), 11, "row 0: abXd");
    EXPECT_TRUE(firstDifference(text, replay.state(), replay.t.terminal)
                    .starts_with("row 0 col 2: expected 'X' {fg=1 bold}, actual 'c' {fg=1 bold}\n"));
}

} // namespace
} // namespace grelmark::testing
