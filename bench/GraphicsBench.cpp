// Pictures: decoding a full-HD sixel picture, and transmitting and placing a
// full-HD PNG through the image protocol (the PNG is decoded by the window,
// so this measures what the engine adds on top of that decode).

#include "Grelmark/Core/Graphics/SixelDecoder.h"
#include "Grelmark/Core/Strings/Base64.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <benchmark/benchmark.h>
#include <png.h>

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

void BM_KittyPngTransmitAndPlaceFullHd(benchmark::State& state) {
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
    TerminalOptions options;
    options.cols = 200;
    options.rows = 60;
    Terminal terminal(&delegate, options);
    for (auto _ : state) {
        terminal.feed(stream);
        terminal.feed("\x1b[H");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_KittyPngTransmitAndPlaceFullHd)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
