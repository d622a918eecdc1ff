// Pictures: decoding a full-HD sixel picture (alone, and shown through the
// terminal: decoded, put on lines); transmitting and placing a full-HD PNG
// through the image protocol, next to decoding that PNG alone (the
// difference is what the engine adds on top of the decode); and scrolling
// ten thousand lines past a hundred placements, next to scrolling without.

#include "Grelmark/Core/Graphics/KittyGraphicsPayload.h"
#include "Grelmark/Core/Graphics/SixelDecoder.h"
#include "Grelmark/Core/Strings/Base64.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <memory>
#include <string>
#include <vector>

using namespace grelmark;

namespace {

constexpr int width = 1920, height = 1080;

// Sixteen colours in vertical stripes broken by a diagonal, each band
// written colour by colour as encoders do: run-length sixels and '$'.
std::string fullHdSixel() {
    std::string data = "\"1;1;1920;1080";
    for (int c = 0; c < 16; ++c)
        data +=
            "#" + std::to_string(c) + ";2;" + std::to_string(c * 6) + ";50;" + std::to_string(100 - c * 6);
    for (int band = 0; band < (height + 5) / 6; ++band) {
        for (int c = 0; c < 16; ++c) {
            data += "#" + std::to_string(c);
            int x = 0;
            while (x < width) {
                const int colour = ((x + band * 3) / 40) % 16;
                int run = 1;
                while (x + run < width && ((x + run + band * 3) / 40) % 16 == colour)
                    ++run;
                const char sixel = colour == c ? '~' : '?';
                data += run > 3 ? "!" + std::to_string(run) + sixel : std::string(size_t(run), sixel);
                x += run;
            }
            data += '$';
        }
        data += '-';
    }
    return data;
}

void BM_SixelDecodeFullHd(benchmark::State& state) {
    const std::string data = fullHdSixel();
    const ByteSpan bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    for (auto _ : state) {
        auto image = SixelDecoder::decode(bytes);
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_SixelDecodeFullHd)->Unit(benchmark::kMillisecond);

class NullDelegate : public TerminalDelegate {
public:
    void send(Terminal&, ByteSpan) override {}
    std::optional<std::pair<int, int>> cellSizeInPixels(Terminal&) override { return std::pair{10, 20}; }
};

TerminalOptions screenOptions() {
    TerminalOptions options;
    options.cols = 200;
    options.rows = 60;
    return options;
}

void BM_SixelShownFullHd(benchmark::State& state) {
    const std::string stream = "\x1bPq" + fullHdSixel() + "\x1b\\\x1b[H";
    NullDelegate delegate;
    Terminal terminal(&delegate, screenOptions());
    for (auto _ : state)
        terminal.feed(stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_SixelShownFullHd)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> fullHdPng() {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 / 5);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
    png.resize(size);
    return png;
}

void BM_PngDecodeFullHd(benchmark::State& state) {
    const std::vector<uint8_t> png = fullHdPng();
    for (auto _ : state) {
        auto rgba = ImageData::decodePng(png, size_t(1) << 30);
        benchmark::DoNotOptimize(rgba);
    }
}
BENCHMARK(BM_PngDecodeFullHd)->Unit(benchmark::kMillisecond);

void BM_KittyPngTransmitAndPlaceFullHd(benchmark::State& state) {
    const std::vector<uint8_t> png = fullHdPng();
    const std::string encoded = Base64::encode(png);
    // Chunked the way programs send it: 4096 Base64 bytes per command.
    std::string stream;
    for (size_t at = 0; at < encoded.size(); at += 4096) {
        const bool last = at + 4096 >= encoded.size();
        stream += "\x1b_G";
        if (at == 0) stream += "a=T,f=100,i=1,q=2,";
        stream += last ? "m=0;" : "m=1;";
        stream += encoded.substr(at, 4096);
        stream += "\x1b\\";
    }
    NullDelegate delegate;
    Terminal terminal(&delegate, screenOptions());
    for (auto _ : state) {
        terminal.feed(stream);
        terminal.feed("\x1b[H");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_KittyPngTransmitAndPlaceFullHd)->Unit(benchmark::kMillisecond);

// Ten thousand lines of text scrolling through a screen that shows
// state.range(0) placements (small images, one every few lines).
void BM_ScrollPastPlacements(benchmark::State& state) {
    const int placements = int(state.range(0));
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "line " + std::to_string(i) + " of the log that scrolls past the pictures\r\n";
    std::string rgba;
    for (int i = 0; i < 20 * 20; ++i)
        rgba += "\x40\x80\xc0\xff";
    const std::string pixels =
        Base64::encode(ByteSpan(reinterpret_cast<const uint8_t*>(rgba.data()), rgba.size()));
    NullDelegate delegate;
    TerminalOptions options;
    options.cols = 120;
    options.rows = 40;
    options.scrollback = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        auto terminal = std::make_unique<Terminal>(&delegate, options);
        for (int i = 0; i < placements; ++i)
            terminal->feed("\x1b_Ga=T,f=32,s=20,v=20,q=2,i=" + std::to_string(i + 1) + ",p=1;" + pixels +
                           "\x1b\\ picture " + std::to_string(i) + "\r\n");
        state.ResumeTiming();
        terminal->feed(text);
        // The next command catches up with the lines that left.
        terminal->feed("\x1b_Ga=d,d=z,z=7,q=2\x1b\\");
        state.PauseTiming();
        terminal.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollPastPlacements)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
