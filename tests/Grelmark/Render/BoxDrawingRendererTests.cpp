#include "IsolatedFonts.h"

#include "Grelmark/Render/BoxDrawingRenderer.h"
#include "Grelmark/Render/RowBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using grelmark::render::BoxDrawingRenderer;

namespace {

struct Cell {
    int width, height, light;
};

std::vector<uint8_t> render(char32_t cp, Cell cell) {
    std::vector<uint8_t> px(size_t(cell.width * cell.height), 0);
    EXPECT_TRUE(BoxDrawingRenderer::draw(cp, cell.width, cell.height, cell.light, px.data(), cell.width))
        << std::hex << uint32_t(cp);
    return px;
}

// '.' empty, '#' full, a digit for partial coverage in tenths.
std::string picture(const std::vector<uint8_t>& px, Cell cell) {
    std::string out;
    for (int y = 0; y < cell.height; ++y) {
        for (int x = 0; x < cell.width; ++x) {
            const int v = px[size_t(y * cell.width + x)];
            out += v == 0 ? '.' : v == 255 ? '#' : char('0' + std::clamp(v * 10 / 256, 1, 9));
        }
        out += '\n';
    }
    return out;
}

// The expected pictures: "U+XXXX" then the cell's rows, blocks separated by
// blank lines.
std::map<uint32_t, std::string> readExpected(const std::string& path) {
    std::map<uint32_t, std::string> out;
    std::ifstream in(path);
    std::string line;
    uint32_t current = 0;
    while (std::getline(in, line)) {
        if (line.rfind("U+", 0) == 0) {
            current = uint32_t(std::stoul(line.substr(2), nullptr, 16));
            out[current];
        } else if (!line.empty() && current) {
            out[current] += line + "\n";
        }
    }
    return out;
}

// Joins, arcs, dashes, doubles, diagonals, blocks, shades and the ranges
// beyond the line-drawing block (Braille, Powerline, sextants, wedges).
const char32_t pictured[] = {
    0x2500,  0x2502,  0x250C,  0x251C,  0x252C,  0x253C,  0x254B,  0x253F,  0x2542,  0x2521, 0x257C, 0x2578,
    0x2550,  0x2551,  0x2554,  0x2552,  0x2553,  0x2560,  0x256A,  0x256B,  0x256C,  0x2567, 0x256D, 0x256F,
    0x2504,  0x2506,  0x2509,  0x254C,  0x254E,  0x2571,  0x2573,  0x2580,  0x2584,  0x258C, 0x2590, 0x259A,
    0x2581,  0x2587,  0x2591,  0x2592,  0x2593,  0x28FF,  0x2801,  0x2895,  0xE0B0,  0xE0B1, 0xE0B4, 0xE0BA,
    0x1FB00, 0x1FB0B, 0x1FB3B, 0x1FB3C, 0x1FB45, 0x1FB4A, 0x1FB51, 0x1FB52, 0x1FB67,
};

const Cell sizes[] = {{7, 15, 1}, {9, 19, 1}, {17, 37, 2}};

std::string expectedPath(Cell cell) {
    return std::string(KORVID_SOURCE_DIR) + "/tests/Grelmark/Render/data/box/" + std::to_string(cell.width) +
           "x" + std::to_string(cell.height) + ".txt";
}

} // namespace

TEST(BoxDrawingRenderer, MatchesThePicturesAtThreeCellSizes) {
    for (Cell cell : sizes) {
        const std::string path = expectedPath(cell);
        if (std::getenv("KORVID_UPDATE_EXPECTED")) {
            std::ofstream out(path);
            for (char32_t cp : pictured) {
                char name[16];
                std::snprintf(name, sizeof name, "U+%04X", unsigned(cp));
                out << name << "\n" << picture(render(cp, cell), cell) << "\n";
            }
        }
        const auto expected = readExpected(path);
        ASSERT_FALSE(expected.empty()) << path;
        for (char32_t cp : pictured) {
            auto it = expected.find(uint32_t(cp));
            ASSERT_NE(it, expected.end()) << std::hex << uint32_t(cp) << " missing in " << path;
            EXPECT_EQ(picture(render(cp, cell), cell), it->second)
                << "U+" << std::hex << uint32_t(cp) << " at " << std::dec << cell.width << "x" << cell.height;
        }
    }
}

// Every arm that reaches a cell edge covers exactly the pixels of the straight
// line of its weight there, so neighbours join without a step or a gap.
TEST(BoxDrawingRenderer, ArmsMeetTheStraightLinesAtEveryEdge) {
    for (Cell cell : sizes) {
        const auto hLight = render(0x2500, cell), hHeavy = render(0x2501, cell),
                   hDouble = render(0x2550, cell);
        const auto vLight = render(0x2502, cell), vHeavy = render(0x2503, cell),
                   vDouble = render(0x2551, cell);
        auto column = [&](const std::vector<uint8_t>& px, int x) {
            std::string s;
            for (int y = 0; y < cell.height; ++y)
                s += px[size_t(y * cell.width + x)] ? '#' : '.';
            return s;
        };
        auto row = [&](const std::vector<uint8_t>& px, int y) {
            std::string s;
            for (int x = 0; x < cell.width; ++x)
                s += px[size_t(y * cell.width + x)] ? '#' : '.';
            return s;
        };
        const std::string blankColumn(size_t(cell.height), '.'), blankRow(size_t(cell.width), '.');
        for (char32_t cp = 0x2500; cp <= 0x257F; ++cp) {
            if ((cp >= 0x2504 && cp <= 0x250B) || (cp >= 0x254C && cp <= 0x254F) ||
                (cp >= 0x256D && cp <= 0x2573))
                continue; // dashes, arcs and diagonals are not arms characters
            const auto px = render(cp, cell);
            const std::string left = column(px, 0), right = column(px, cell.width - 1);
            const std::string top = row(px, 0), bottom = row(px, cell.height - 1);
            auto oneOf = [](const std::string& s, std::initializer_list<std::string> options) {
                for (const auto& o : options)
                    if (s == o) return true;
                return false;
            };
            const std::initializer_list<std::string> horizontals = {blankColumn, column(hLight, 0),
                                                                    column(hHeavy, 0), column(hDouble, 0)};
            const std::initializer_list<std::string> verticals = {blankRow, row(vLight, 0), row(vHeavy, 0),
                                                                  row(vDouble, 0)};
            const std::string where = " U+" + [&] {
                std::ostringstream s;
                s << std::hex << uint32_t(cp) << " at " << std::dec << cell.width << "x" << cell.height;
                return s.str();
            }();
            EXPECT_TRUE(oneOf(left, horizontals)) << "left edge" << where;
            EXPECT_TRUE(oneOf(right, horizontals)) << "right edge" << where;
            EXPECT_TRUE(oneOf(top, verticals)) << "top edge" << where;
            EXPECT_TRUE(oneOf(bottom, verticals)) << "bottom edge" << where;
        }
    }
}

TEST(BoxDrawingRenderer, LineWidthsAndDashLengths) {
    // A light line 2 pixels thick in a 16 x 34 cell fills rows 16 and 17.
    Cell big{16, 34, 2};
    auto px = render(0x2500, big);
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(px[size_t(y * 16 + x)], (y == 16 || y == 17) ? 255 : 0);
    // Heavy is twice as thick.
    px = render(0x2501, big);
    int heavyRows = 0;
    for (int y = 0; y < 34; ++y)
        heavyRows += px[size_t(y * 16)] ? 1 : 0;
    EXPECT_EQ(heavyRows, 4);

    // Three dashes with gap 2 start at 1, 7 and 12 and are 4, 3 and 3 long.
    px = render(0x2504, big);
    std::string dashRow;
    for (int x = 0; x < 16; ++x)
        dashRow += px[size_t(16 * 16 + x)] ? '#' : '.';
    EXPECT_EQ(dashRow, ".####..###..###.");
    // Too narrow for three dashes: a solid line.
    Cell tiny{5, 12, 1};
    px = render(0x2504, tiny);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(px[size_t(5 * 5 + x)], 255);

    // Vertical dashes in 34 rows, gap 4: the first is 8 long and starts at the top.
    px = render(0x2506, big);
    std::string dashColumn;
    for (int y = 0; y < 34; ++y)
        dashColumn += px[size_t(y * 16 + 7)] ? '#' : '.';
    EXPECT_EQ(dashColumn, "########....#######....#######....");
}

// Inked runs across one edge of a cell: (start, length) of each.
std::vector<std::pair<int, int>> runsAcross(const std::vector<uint8_t>& px, Cell cell, bool horizontalEdge,
                                            int at) {
    std::vector<std::pair<int, int>> runs;
    const int n = horizontalEdge ? cell.width : cell.height;
    for (int i = 0; i < n; ++i) {
        const bool inked = px[size_t(horizontalEdge ? at * cell.width + i : i * cell.width + at)] != 0;
        if (!inked) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == i)
            runs.back().second++;
        else
            runs.push_back({i, 1});
    }
    return runs;
}

// With a real font's cells at scale 1 and 2, over the whole line-drawing
// block: a light arm is the light width, a heavy one is visibly more (at
// least a pixel, with the light line centred in it), and a scale of 2 draws
// at least twice the pixels of scale 1.
TEST(BoxDrawingRenderer, HeavyArmsAreHeavierThanLightOnesAtScaleOneAndTwo) {
    int lightAtOne = 0;
    for (const double scale : {1.0, 2.0}) {
        grelmark::render::RowBuilderOptions o;
        o.font.families = {"DejaVu Sans Mono"};
        o.font.pointSize = 12;
        o.scale = scale;
        o.fontConfig = grelmark::render::test::IsolatedFonts::shared().config;
        grelmark::render::RowBuilder builder(o);
        const grelmark::render::CellMetrics& m = builder.metrics();
        const Cell cell{m.cellWidth, m.cellHeight, m.boxThickness};
        const int light = m.boxThickness, heavy = BoxDrawingRenderer::heavyThickness(light);
        SCOPED_TRACE("scale " + std::to_string(scale) + ", cell " + std::to_string(cell.width) + "x" +
                     std::to_string(cell.height) + ", light " + std::to_string(light));
        EXPECT_GE(heavy, light + 1);
        EXPECT_EQ((heavy - light) % 2, 0) << "the light line cannot sit in the middle of the heavy one";
        if (scale == 1.0)
            lightAtOne = light;
        else
            EXPECT_GE(light, 2 * lightAtOne);

        const auto lightRuns = runsAcross(render(0x2500, cell), cell, false, 0);
        const auto heavyRuns = runsAcross(render(0x2501, cell), cell, false, 0);
        ASSERT_EQ(lightRuns.size(), 1u);
        ASSERT_EQ(heavyRuns.size(), 1u);
        EXPECT_EQ(lightRuns[0].second, light);
        EXPECT_EQ(heavyRuns[0].second, heavy);
        EXPECT_EQ(lightRuns[0].first - heavyRuns[0].first, (heavy - light) / 2);

        // Every single-stroke arm that reaches an edge is one of the two widths.
        int lightArms = 0, heavyArms = 0;
        for (char32_t cp = 0x2500; cp <= 0x254B; ++cp) {
            if ((cp >= 0x2504 && cp <= 0x250B)) continue; // dashes
            const auto px = render(cp, cell);
            const std::pair<bool, int> edges[] = {
                {true, 0}, {true, cell.height - 1}, {false, 0}, {false, cell.width - 1}};
            for (const auto& [horizontalEdge, at] : edges) {
                const auto runs = runsAcross(px, cell, horizontalEdge, at);
                if (runs.empty()) continue;
                ASSERT_EQ(runs.size(), 1u) << "U+" << std::hex << uint32_t(cp);
                const int width = runs[0].second;
                EXPECT_TRUE(width == light || width == heavy)
                    << "U+" << std::hex << uint32_t(cp) << std::dec << ": an arm " << width << " wide";
                (width == light ? lightArms : heavyArms)++;
            }
        }
        // U+2500-U+254B hold as many light arm ends as heavy ones.
        EXPECT_EQ(lightArms, heavyArms);
    }
}

TEST(BoxDrawingRenderer, CoversItsRangesOnly) {
    EXPECT_TRUE(BoxDrawingRenderer::handles(0x2588));
    EXPECT_TRUE(BoxDrawingRenderer::handles(0x28FF));
    EXPECT_TRUE(BoxDrawingRenderer::handles(0xE0B0));
    EXPECT_TRUE(BoxDrawingRenderer::handles(0x1FB3B));
    EXPECT_FALSE(BoxDrawingRenderer::handles(0x25A0)); // a geometric shape, from the font
    EXPECT_TRUE(BoxDrawingRenderer::handles(0x1FB67));
    EXPECT_FALSE(BoxDrawingRenderer::handles(0x1FB68));
    EXPECT_FALSE(BoxDrawingRenderer::handles('A'));
    uint8_t px[4] = {};
    EXPECT_FALSE(BoxDrawingRenderer::draw('A', 2, 2, 1, px, 2));
    EXPECT_FALSE(BoxDrawingRenderer::draw(0x2500, 0, 2, 1, px, 2));
}
