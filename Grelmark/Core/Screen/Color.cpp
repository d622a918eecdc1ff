/*
 * Parses X11-style colour specifications, formats colours back as rgb: text, and builds 256-entry
 * palettes. A palette uses either the xterm layout or interpolates eight base colours in CIELAB
 * space. Colours carry 16-bit components, and the Lab conversion rounds them to 8 bits. parseColor
 * picks a parser by prefix, and buildPalette picks a palette builder by strategy.
 */
#include "Grelmark/Core/Screen/Color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace grelmark {

const std::vector<Color>& Color::terminalAppColors() {
    // The sixteen default colours in ANSI order, built on first use and shared by later calls.
    static const std::vector<Color> colors = {
        fromBytes(0, 0, 0),       fromBytes(194, 54, 33),  fromBytes(37, 188, 36),  fromBytes(173, 173, 39),
        fromBytes(73, 46, 225),   fromBytes(211, 56, 211), fromBytes(51, 187, 200), fromBytes(203, 204, 205),
        fromBytes(129, 131, 131), fromBytes(252, 57, 31),  fromBytes(49, 231, 34),  fromBytes(234, 236, 35),
        fromBytes(88, 51, 255),   fromBytes(249, 53, 248), fromBytes(20, 240, 240), fromBytes(233, 235, 235),
    };
    return colors;
}

std::string Color::formatAsXcolor() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "rgb:";
    for (uint16_t component : {red, green, blue}) {
        // A slash goes before every component but the first, so red ffff, green 0 and blue 8080
        // give "rgb:ffff/0000/8080".
        if (text.size() > 4) text += '/';
        for (int shift = 12; shift >= 0; shift -= 4)
            text += digits[(component >> shift) & 0xF];
    }
    return text;
}

namespace {

int hexValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    // -1 marks a non-hex byte, which callers use to end a group or reject the text.
    return -1;
}

// Widens a value of `digits` hex digits to 16 bits by repeating its bits.
uint16_t scaleHex(unsigned value, int digits) {
    switch (digits) {
    // Examples: one digit f gives ffff, two digits 80 give 8080, three digits abc give abca.
    case 1: return uint16_t(value * 0x1111);
    case 2: return uint16_t(value * 257);
    case 3: return uint16_t(value * 16 + (value >> 8));
    default: return uint16_t(value);
    }
}

// "#rgb" and its longer forms give the high bits of each component: #f00 is
// f000/0000/0000, not ffff/0000/0000.
std::optional<Color> parseHashForm(std::span<const uint8_t> digits) {
    const size_t n = digits.size();
    // Any other length is rejected, including the empty one after a bare "#".
    if (n != 3 && n != 6 && n != 9 && n != 12) return std::nullopt;
    const int perComponent = int(n / 3);
    std::array<uint16_t, 3> rgb{};
    for (int c = 0; c < 3; c++) {
        unsigned value = 0;
        for (int d = 0; d < perComponent; d++) {
            int v = hexValue(digits[c * perComponent + d]);
            if (v < 0) return std::nullopt;
            value = value * 16 + unsigned(v);
        }
        // The value is left-aligned in 16 bits: two digits 80 become 8000, and four digits stay
        // unchanged.
        rgb[c] = uint16_t(value << (16 - 4 * perComponent));
    }
    return Color(rgb[0], rgb[1], rgb[2]);
}

// Each group ends at its first non-hex byte, which is skipped together with
// one "/" right after it.
std::optional<Color> parseRgbForm(std::span<const uint8_t> body) {
    std::array<uint16_t, 3> values{};
    size_t i = 0;
    for (int group = 0; group < 3; group++) {
        int digits = 0;
        unsigned value = 0;
        while (i < body.size() && hexValue(body[i]) >= 0) {
            // A group of more than four digits is rejected.
            if (++digits > 4) return std::nullopt;
            value = value * 16 + unsigned(hexValue(body[i]));
            i++;
        }
        if (digits == 0) return std::nullopt;
        if (i < body.size()) {
            // The terminating byte is skipped whatever it is, so "rgb:f,f,f" also parses.
            i++;
            if (i < body.size() && body[i] == '/') i++;
        }
        // Each component is scaled from its own number of digits.
        values[group] = scaleHex(value, digits);
    }
    return Color(values[0], values[1], values[2]);
}

// "rgbi:r/g/b": three decimal intensities from 0 to 1.
std::optional<Color> parseIntensityForm(std::span<const uint8_t> body) {
    std::array<uint16_t, 3> rgb{};
    size_t i = 0;
    for (int group = 0; group < 3; group++) {
        if (group > 0) {
            if (i >= body.size() || body[i] != '/') return std::nullopt;
            i++;
        }
        // [0-9]* [. [0-9]*], at least one digit, at most 1.
        double value = 0;
        int digits = 0;
        // At most 16 digits count. Further integer digits stop the loop and then fail the
        // separator or end check; further fraction digits are consumed but ignored.
        while (i < body.size() && body[i] >= '0' && body[i] <= '9' && digits < 16) {
            value = value * 10 + (body[i++] - '0');
            digits++;
        }
        if (i < body.size() && body[i] == '.') {
            i++;
            double scale = 0.1;
            while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
                if (digits < 16) value += (body[i] - '0') * scale;
                scale /= 10;
                digits++;
                i++;
            }
        }
        if (digits == 0 || value > 1.0) return std::nullopt;
        // Scaled to 16 bits and rounded: 1 gives 65535, and 0.5 gives 32768.
        rgb[group] = uint16_t(std::lround(value * 65535));
    }
    // The whole body must be used.
    if (i != body.size()) return std::nullopt;
    return Color(rgb[0], rgb[1], rgb[2]);
}

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
    // The text must be strictly longer than the prefix, so "rgb:" alone is no match; "rgbi:" never
    // matches "rgb:" because of its fourth byte.
    return bytes.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

std::optional<Color> Color::parseColor(std::span<const uint8_t> bytes) {
    if (!bytes.empty() && bytes[0] == '#') return parseHashForm(bytes.subspan(1));
    if (startsWith(bytes, "rgb:")) return parseRgbForm(bytes.subspan(4));
    if (startsWith(bytes, "rgbi:")) return parseIntensityForm(bytes.subspan(5));
    return std::nullopt;
}

std::optional<Color> Color::parseColor(std::string_view text) {
    return parseColor(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<Color> Color::xtermPalette(const std::vector<Color>& base16) {
    // Entries past 16 in base16 are ignored.
    std::vector<Color> palette(base16.begin(), base16.begin() + std::min<size_t>(base16.size(), 16));
    // A short list is completed from the defaults so that indices 0-15 always exist.
    for (size_t i = palette.size(); i < 16; i++)
        palette.push_back(terminalAppColors()[i]);
    // Indices 16-231 form a 6x6x6 cube at 16 + 36r + 6g + b; index 107 is r 2, g 3, b 1, the bytes
    // 135, 175, 95.
    static constexpr uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++)
                palette.push_back(fromBytes(levels[r], levels[g], levels[b]));
    for (int k = 0; k < 24; k++) {
        // Indices 232-255 are greys from 8 to 238 in steps of 10.
        auto v = uint8_t(8 + 10 * k);
        palette.push_back(fromBytes(v, v, v));
    }
    return palette;
}

namespace {

struct Lab {
    double l, a, b;
};

// The D65 white point. toLinear and fromLinear are the sRGB transfer curves, and labF and
// labFInverse are the CIELAB companding.
constexpr double whiteX = 0.95047, whiteY = 1.0, whiteZ = 1.08883;

double toLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
double labF(double t) {
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}
double labFInverse(double f) {
    double cube = f * f * f;
    return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
}

Lab toLab(const Color& color) {
    // Components are first rounded to 8 bits (0xffff / 257 = 255) before linearising.
    auto channel = [](uint16_t v) { return toLinear(std::round(v / 257.0) / 255.0); };
    double r = channel(color.red), g = channel(color.green), b = channel(color.blue);
    double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    double fx = labF(x / whiteX), fy = labF(y / whiteY), fz = labF(z / whiteZ);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Color fromLab(const Lab& lab) {
    double fy = (lab.l + 16) / 116;
    double fx = lab.a / 500 + fy;
    double fz = fy - lab.b / 200;
    double x = labFInverse(fx) * whiteX, y = labFInverse(fy) * whiteY, z = labFInverse(fz) * whiteZ;
    double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    auto byte = [](double linear) {
        // Out-of-gamut values are clamped to the byte range.
        return uint8_t(std::clamp(std::round(fromLinear(linear) * 255), 0.0, 255.0));
    };
    return Color::fromBytes(byte(r), byte(g), byte(b));
}

Lab lerp(const Lab& from, const Lab& to, double t) {
    return {from.l + (to.l - from.l) * t, from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t};
}

} // namespace

std::vector<Color> Color::generateBase16LabPalette(const std::vector<Color>& initialColors,
                                                   std::optional<Color> background,
                                                   std::optional<Color> foreground, bool harmonious) {
    // Fewer than eight base colours cannot supply the cube's corners, so the plain xterm palette
    // is used.
    if (initialColors.size() < 8) return xtermPalette(initialColors);
    std::array<Lab, 8> corners;
    for (int i = 0; i < 8; i++)
        corners[i] = toLab(initialColors[i]);
    // The background takes corner 0 and the foreground corner 7, which are also the ends of the
    // grey ramp below.
    if (background) corners[0] = toLab(*background);
    if (foreground) corners[7] = toLab(*foreground);
    // Keep the cube running from dark to light even under a light theme.
    if (!harmonious && corners[7].l < corners[0].l) std::swap(corners[0], corners[7]);

    std::vector<Color> palette = xtermPalette(initialColors);
    // Only the 16 base entries are kept; the cube and ramp are appended to reach 256.
    palette.resize(16);
    // Trilinear interpolation: corner i sits at red = i & 1, green = (i >> 1) & 1, blue = i >> 2,
    // so r runs between corners 0 and 1, g between the pairs, and b between the halves.
    for (int r = 0; r < 6; r++) {
        double tr = r / 5.0;
        Lab c0 = lerp(corners[0], corners[1], tr), c1 = lerp(corners[2], corners[3], tr);
        Lab c2 = lerp(corners[4], corners[5], tr), c3 = lerp(corners[6], corners[7], tr);
        for (int g = 0; g < 6; g++) {
            double tg = g / 5.0;
            Lab c4 = lerp(c0, c1, tg), c5 = lerp(c2, c3, tg);
            for (int b = 0; b < 6; b++)
                palette.push_back(fromLab(lerp(c4, c5, b / 5.0)));
        }
    }
    // k runs 1 to 24 over 25 steps, so the ramp leaves out both end colours themselves.
    for (int k = 1; k <= 24; k++)
        palette.push_back(fromLab(lerp(corners[0], corners[7], k / 25.0)));
    return palette;
}

std::vector<Color> Color::buildPalette(Ansi256PaletteStrategy strategy, const std::vector<Color>& base16,
                                       Color background, Color foreground) {
    switch (strategy) {
    case Ansi256PaletteStrategy::xterm: return xtermPalette(base16);
    case Ansi256PaletteStrategy::base16Lab:
        return generateBase16LabPalette(base16, background, foreground, false);
    case Ansi256PaletteStrategy::base16LabHarmonious:
        return generateBase16LabPalette(base16, background, foreground, true);
    }
    // Reached only with a value outside the enumerators.
    return xtermPalette(base16);
}

} // namespace grelmark
