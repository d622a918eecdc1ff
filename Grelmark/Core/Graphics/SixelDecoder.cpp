/*
 * Decodes sixel data into RGBA. `put` only collects bytes up to a byte cap. `finish` runs two
 * walks over the collected bytes and then resets for the next picture. `measure` follows the
 * cursor to find the extent, with raster attributes as a lower bound. `draw` replays the same walk
 * into a zeroed buffer, filling pixels with the selected colour register. Both walks parse numbers
 * and clamp positions the same way, so the cursor reaches the same places in each. Registers live
 * only for one `draw` call, and registers a program did not define come from `defaultColor_`.
 */
#include "Grelmark/Core/Graphics/SixelDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace grelmark {

namespace {

// Every number a program sends saturates here, far above any side or register.
constexpr int64_t numberCap = 1'000'000;

// Up to five numbers after '#', '"' or '!', separated by ';'.
struct Numbers {
    // Only the first five numbers are stored. Later ones are read past but dropped, and `count` is
    // capped at 5.
    int64_t values[5] = {};
    int count = 0;
};

// Reads the numbers that start at `pos`; returns the position after them.
size_t readNumbers(ByteSpan data, size_t pos, Numbers& out) {
    // Digits accumulate, and each ';' ends a number, with an empty one counting as 0. So "3;;7"
    // gives 3, 0 and 7 with count 3. No digits and no ';' leaves count at 0.
    int64_t value = 0;
    bool any = false;
    while (pos < data.size()) {
        const uint8_t b = data[pos];
        if (b >= '0' && b <= '9') {
            // Saturating at numberCap keeps value * 10 far from int64 overflow.
            value = std::min(value * 10 + (b - '0'), numberCap);
            any = true;
        } else if (b == ';') {
            if (out.count < 5) out.values[out.count] = value;
            ++out.count;
            value = 0;
            any = true;
        } else {
            break;
        }
        ++pos;
    }
    if (any) {
        if (out.count < 5) out.values[out.count] = value;
        ++out.count;
    }
    out.count = std::min(out.count, 5);
    return pos;
}

int clampSide(int64_t v) {
    return int(std::clamp<int64_t>(v, 0, SixelDecoder::maxSide));
}

// A repeat count of 0 means 1, as does a missing one.
int repeatCount(const Numbers& n) {
    // A missing count or "!0" both repeat once. Large counts stop at maxSide.
    return n.count == 0 ? 1 : std::max(1, clampSide(n.values[0]));
}

// The pixel's bytes in memory order R, G, B, A.
uint32_t opaquePixel(uint32_t rgb) {
    // The bytes are laid out in R, G, B, A order and copied into a uint32, so the value can be
    // stored straight into the RGBA buffer whatever the byte order.
    const uint8_t bytes[4] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
    uint32_t pixel;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

int percentComponent(int percent) {
    // Truncates: 50% gives 127.
    return std::clamp(percent, 0, 100) * 255 / 100;
}

} // namespace

SixelDecoder::SixelDecoder(DefaultColor defaultColor, Limits limits)
    : defaultColor_(std::move(defaultColor)), limits_(limits) {}

void SixelDecoder::reset() {
    data_.clear();
    overflowed_ = false;
}

// Once the cap is passed, later data is ignored until `reset`, and the memory is released.
void SixelDecoder::put(ByteSpan data) {
    if (overflowed_) return;
    // Written as a subtraction so the sum cannot wrap. This holds because every earlier insert
    // passed the same check, so data_.size() never exceeds maxDataBytes.
    if (data.size() > limits_.maxDataBytes - data_.size()) {
        overflowed_ = true;
        data_.clear();
        data_.shrink_to_fit();
        return;
    }
    data_.insert(data_.end(), data.begin(), data.end());
}

std::optional<SixelImage> SixelDecoder::finish() {
    std::optional<SixelImage> result;
    if (!overflowed_) {
        const Extent extent = measure();
        // No side may be zero: the picture's users divide by both.
        if (extent.width > 0 && extent.height > 0 &&
            size_t(extent.width) * size_t(extent.height) * 4 <= limits_.maxPixelBytes) {
            SixelImage image;
            image.width = extent.width;
            image.height = extent.height;
            image.rgba.assign(size_t(extent.width) * size_t(extent.height) * 4, 0);
            draw(image);
            result = std::move(image);
        }
    }
    // Runs on every path, including failures, so the decoder is ready for the next picture.
    reset();
    return result;
}

std::optional<SixelImage> SixelDecoder::decode(ByteSpan data, DefaultColor defaultColor, Limits limits) {
    SixelDecoder decoder(std::move(defaultColor), limits);
    decoder.put(data);
    return decoder.finish();
}

// For example, 100;50;0 gives 255, 127 and 0, which is 0xFF7F00.
uint32_t SixelDecoder::rgbColor(int r, int g, int b) {
    return uint32_t(percentComponent(r)) << 16 | uint32_t(percentComponent(g)) << 8 |
           uint32_t(percentComponent(b));
}

uint32_t SixelDecoder::hlsColor(int hue, int lightness, int saturation) {
    hue = std::clamp(hue, 0, 360);
    const double l = std::clamp(lightness, 0, 100);
    const double s = std::clamp(saturation, 0, 100);
    // Zero saturation is a grey at the given lightness.
    if (s == 0) {
        const int v = percentComponent(int(l));
        return uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
    }
    // Sixel hues start at blue: 0 is blue, 120 red, 240 green.
    const double h = (hue + 240) % 360;
    // Half the chroma, in percent. Then R = f(0), G = f(8) and B = f(4). Sixel red with hue 120, L
    // 50 and S 100 gives h 0 and c 50, so R: k = 0 gives 50 + 50 = 100, which is 255. G (k = 8)
    // and B (k = 4) both give 50 - 50 = 0, so the result is 0xFF0000.
    const double c = (1.0 - std::fabs(2.0 * l / 100.0 - 1.0)) * s / 2.0;
    auto component = [&](double n) {
        const double k = std::fmod(n + h / 30.0, 12.0);
        const double v = l - c * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
        return percentComponent(int(v));
    };
    return uint32_t(component(0)) << 16 | uint32_t(component(8)) << 8 | uint32_t(component(4));
}

// x counts columns, and y counts pixel rows in bands of 6. Each sixel widens the line by its
// repeat, even an empty '?'. The height grows only to the highest set bit: 'D' (bits 101) at y
// reaches y + 3.
SixelDecoder::Extent SixelDecoder::measure() const {
    const ByteSpan data(data_);
    int64_t x = 0, y = 0, maxX = 0, maxY = 0;
    int repeat = 1;
    int rasterWidth = 0, rasterHeight = 0;
    bool drawn = false;
    size_t pos = 0;
    while (pos < data.size()) {
        const uint8_t b = data[pos++];
        if (b >= '?' && b <= '~') {
            const unsigned bits = b - '?';
            // Bands at or past maxSide no longer add height.
            if (bits && y < maxSide) maxY = std::max<int64_t>(maxY, y + std::bit_width(bits));
            x = std::min<int64_t>(x + repeat, maxSide);
            repeat = 1;
            drawn = true;
        } else if (b == '$' || b == '-') {
            // Both '$' and '-' record the line's width before returning to column 0.
            maxX = std::max(maxX, x);
            x = 0;
            // Past the last row nothing is drawn, so y stops growing.
            if (b == '-') y = std::min<int64_t>(y + 6, maxSide);
        } else if (b == '!') {
            Numbers n;
            pos = readNumbers(data, pos, n);
            repeat = repeatCount(n);
        } else if (b == '#') {
            // Colours do not change the size, so their numbers are only skipped.
            Numbers n;
            pos = readNumbers(data, pos, n);
        } else if (b == '"') {
            Numbers n;
            pos = readNumbers(data, pos, n);
            // Raster attributes count only before the first sixel.
            if (!drawn && n.count >= 4) {
                rasterWidth = clampSide(n.values[2]);
                rasterHeight = clampSide(n.values[3]);
            }
        }
    }
    // Counts the last line, which may end without '$' or '-'.
    maxX = std::max(maxX, x);
    return {clampSide(std::max<int64_t>(maxX, rasterWidth)),
            clampSide(std::max<int64_t>(maxY, rasterHeight))};
}

// Replays `measure`'s walk with the same clamps. Every write is bounded by the measured width and
// height, and bit k of a sixel is row y + k.
void SixelDecoder::draw(SixelImage& image) const {
    const ByteSpan data(data_);
    const int width = image.width;
    const int height = image.height;
    uint8_t* const pixels = image.rgba.data();

    std::vector<uint32_t> registers(colorRegisters, 0);
    std::vector<bool> defined(colorRegisters, false);
    // An index out of range is transparent. A defined register is opaque, and an undefined one
    // asks `defaultColor_`, falling back to transparent.
    auto colorOf = [&](int64_t index) -> uint32_t {
        if (index < 0 || index >= colorRegisters) return 0;
        if (defined[size_t(index)]) return opaquePixel(registers[size_t(index)]);
        if (defaultColor_) {
            if (auto rgb = defaultColor_(int(index))) return opaquePixel(*rgb);
        }
        return 0;
    };

    // Data before the first colour introducer draws in the default register.
    int64_t selected = 15;
    uint32_t pixel = colorOf(selected);
    int64_t x = 0, y = 0;
    int repeat = 1;
    size_t pos = 0;
    while (pos < data.size()) {
        const uint8_t b = data[pos++];
        if (b >= '?' && b <= '~') {
            const unsigned bits = b - '?';
            // An empty sixel ('?') only moves the cursor.
            if (bits && x < width && y < height) {
                // A repeated sixel is cut off at the right edge.
                const int64_t end = std::min<int64_t>(x + repeat, width);
                for (int k = 0; k < 6; ++k) {
                    if (!(bits & (1u << k)) || y + k >= height) continue;
                    uint8_t* row = pixels + (size_t(y + k) * size_t(width) + size_t(x)) * 4;
                    for (int64_t c = x; c < end; ++c, row += 4)
                        std::memcpy(row, &pixel, 4);
                }
            }
            x = std::min<int64_t>(x + repeat, maxSide);
            repeat = 1;
        } else if (b == '$') {
            x = 0;
        } else if (b == '-') {
            x = 0;
            y = std::min<int64_t>(y + 6, maxSide);
        } else if (b == '!') {
            Numbers n;
            pos = readNumbers(data, pos, n);
            repeat = repeatCount(n);
        } else if (b == '#') {
            Numbers n;
            pos = readNumbers(data, pos, n);
            // A '#' with no number selects register 0. A definition needs five numbers and a
            // register below colorRegisters, and numbers are never negative because only digits
            // are read. Colour space 1 is HLS and 2 is RGB. Other spaces leave the register as it
            // was, but it is still selected.
            selected = n.count ? n.values[0] : 0;
            if (n.count == 5 && selected < colorRegisters) {
                const auto* v = n.values;
                if (v[1] == 2) {
                    registers[size_t(selected)] = rgbColor(int(v[2]), int(v[3]), int(v[4]));
                    defined[size_t(selected)] = true;
                } else if (v[1] == 1) {
                    registers[size_t(selected)] = hlsColor(int(v[2]), int(v[3]), int(v[4]));
                    defined[size_t(selected)] = true;
                }
            }
            // Re-read after each '#', so a redefinition affects later sixels only. Pixels already
            // drawn keep their colour.
            pixel = colorOf(selected);
        } else if (b == '"') {
            // Raster attributes matter only to `measure`, so here they are just skipped.
            Numbers n;
            pos = readNumbers(data, pos, n);
        }
    }
}

} // namespace grelmark
