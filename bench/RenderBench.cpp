// Text drawing data: a cached glyph lookup, the draw data of a mixed row from
// warm caches, and a flood of distinct CJK glyphs rasterised and packed.

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Render/RowBuilder.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

using namespace grelmark;
using namespace grelmark::render;

namespace {

// Drops every reply, so the terminal has a delegate to send to.
struct QuietDelegate : TerminalDelegate {
    void send(Terminal&, ByteSpan) override {}
};

// Each builder gets the same family, size and language list, so all the benchmarks draw with the
// same faces.
RowBuilderOptions options() {
    RowBuilderOptions o;
    o.font.families = {"JetBrains Mono"};
    o.font.pointSize = 12;
    o.font.languages = {"ko-KR"};
    return o;
}

// Encodes one code point as UTF-8 bytes, e.g. U+AC00 becomes EA B0 80.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)),
            s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    }
    return s;
}

void BM_CachedGlyphLookup(benchmark::State& state) {
    RowBuilder builder(options());
    GlyphCache& cache = builder.glyphs();
    FontSet& fonts = builder.fonts();
    const char32_t a = 'a';
    const FaceChoice face = fonts.faceFor(&a, 1, 0);
    FT_Face ft = fonts.face(face.face).ftFace();
    uint32_t glyphs[64];
    // Maps the 64 characters from '!' upward to glyph indices in the face chosen for 'a'.
    for (int i = 0; i < 64; ++i)
        glyphs[i] = FT_Get_Char_Index(ft, FT_ULong('!' + i));
    // Every glyph is rasterised before timing starts, so the loop measures cache hits only.
    for (uint32_t g : glyphs)
        cache.glyph(face, g, 1);
    size_t i = 0;
    for (auto _ : state) {
        // The `& 63` cycles through the 64 warmed glyphs.
        const GlyphEntry& e = cache.glyph(face, glyphs[i++ & 63], 1);
        benchmark::DoNotOptimize(&e);
    }
}
BENCHMARK(BM_CachedGlyphLookup);

void BM_MixedRowFromWarmCaches(benchmark::State& state) {
    QuietDelegate delegate;
    TerminalOptions o;
    o.cols = 200;
    o.rows = 2;
    Terminal terminal(&delegate, o);
    // ASCII words, Hangul and Han, emoji; 200 columns.
    std::string text;
    int col = 0;
    // Each item takes two columns, so 100 items fill the row. Every fourth item alternates emoji
    // and Hangul: i=3 gives U+1F603, and i=7 gives U+AC31.
    for (int i = 0; col < 200; ++i) {
        if (i % 4 == 3 && col + 2 <= 200) {
            text += utf8(i % 8 == 3 ? char32_t(0x1F600 + i % 40) : char32_t(0xAC00 + i * 7)), col += 2;
        } else if (i % 4 == 2 && col + 2 <= 200) {
            text += utf8(char32_t(0x4E00 + i * 13)), col += 2;
        } else {
            text += "ab c"[i % 4] == ' ' ? std::string("x ") : std::string("hi"), col += 2;
        }
        // Bold every tenth item, and a reset followed by a 256-colour foreground five items later,
        // so the row holds many attribute runs.
        if (i % 10 == 0) text += "\033[1m";
        if (i % 10 == 5) text += "\033[0;38;5;" + std::to_string(i % 200) + "m";
    }
    terminal.feed(text);
    RowBuilder builder(options());
    const RenderPalette palette = RenderPalette::fromTerminal(terminal);
    RowContext context{&palette, &terminal};
    Buffer& buffer = terminal.activeBuffer();
    BufferLine& line = *buffer.lines().find(buffer.yDisp());
    RowDrawData row;
    // The first build outside the loop fills the shaping and glyph caches, so the timed builds
    // start warm.
    builder.buildRow(line, context, row);
    for (auto _ : state) {
        builder.buildRow(line, context, row);
        benchmark::DoNotOptimize(row.glyphs.data());
    }
    // Records how many glyphs the last build of the row produced.
    state.counters["glyphs"] = double(row.glyphs.size());
}
BENCHMARK(BM_MixedRowFromWarmCaches)->Unit(benchmark::kMicrosecond);

void BM_CjkFlood(benchmark::State& state) {
    RowBuilder builder(options());
    FontSet& fonts = builder.fonts();
    const char32_t han = 0x4E00;
    const FaceChoice face = fonts.faceFor(&han, 1, 0);
    FT_Face ft = fonts.face(face.face).ftFace();
    std::vector<uint32_t> glyphs;
    // Takes the first 10,000 code points from U+4E00 upward that the face has a glyph for; index 0
    // means the glyph is missing.
    for (char32_t c = 0x4E00; glyphs.size() < 10000; ++c)
        if (FT_UInt g = FT_Get_Char_Index(ft, c)) glyphs.push_back(g);
    size_t memory = 0, pages = 0;
    for (auto _ : state) {
        // A new cache on each iteration makes every glyph rasterise and pack again, while the
        // faces in `fonts` are shared.
        GlyphCache cache(fonts);
        for (uint32_t g : glyphs)
            benchmark::DoNotOptimize(&cache.glyph(face, g, 2));
        // The counters report the cache of the last iteration only.
        memory = cache.atlas(AtlasKind::grey).memoryBytes() + cache.atlas(AtlasKind::color).memoryBytes();
        pages = cache.atlas(AtlasKind::grey).pages().size();
    }
    state.counters["atlas_MiB"] = double(memory) / (1024 * 1024);
    state.counters["grey_pages"] = double(pages);
    state.counters["glyphs"] = double(glyphs.size());
}
BENCHMARK(BM_CjkFlood)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
