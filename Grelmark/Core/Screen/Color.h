#pragma once
// RGB colours with 16-bit components, as used by palettes and colour reports,
// and the builders of the 256-colour palette.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grelmark {

// How palette entries 16-255 are derived from the sixteen base colours.
enum class Ansi256PaletteStrategy { xterm, base16Lab, base16LabHarmonious };

struct Color {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    constexpr Color() = default;
    constexpr Color(uint16_t r, uint16_t g, uint16_t b) : red(r), green(g), blue(b) {}

    // An 8-bit value v is stored as v * 257, so that 0xff maps to 0xffff.
    static constexpr Color fromBytes(uint8_t r, uint8_t g, uint8_t b) {
        return Color(uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257));
    }

    static const Color defaultForeground;
    static const Color defaultBackground;

    // The sixteen default ANSI colours.
    static const std::vector<Color>& terminalAppColors();

    // The colour as it is drawn: 8 bits a component, widened again (v * 257).
    constexpr Color drawn() const {
        return fromBytes(uint8_t(red >> 8), uint8_t(green >> 8), uint8_t(blue >> 8));
    }

    // "rgb:rrrr/gggg/bbbb" in lowercase hex.
    std::string formatAsXcolor() const;

    // Accepts "#" with 3, 6, 9 or 12 hex digits (the digits are the high bits
    // of each component), "rgb:" with three groups of 1-4 hex digits (scaled
    // to the full range) and "rgbi:" with three intensities from 0 to 1;
    // anything else gives nothing.
    static std::optional<Color> parseColor(std::span<const uint8_t> bytes);
    static std::optional<Color> parseColor(std::string_view text);

    // The base colours followed by the 6x6x6 cube and the 24 greys: 256 entries.
    static std::vector<Color> xtermPalette(const std::vector<Color>& base16);

    // The base colours followed by a cube and grey ramp interpolated in
    // CIE L*a*b* between the first eight base colours; with fewer than eight
    // base colours, the xterm palette.
    static std::vector<Color> generateBase16LabPalette(const std::vector<Color>& initialColors,
                                                       std::optional<Color> background,
                                                       std::optional<Color> foreground, bool harmonious);

    static std::vector<Color> buildPalette(Ansi256PaletteStrategy strategy, const std::vector<Color>& base16,
                                           Color background, Color foreground);

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

inline const Color Color::defaultForeground{35389, 35389, 35389};
inline const Color Color::defaultBackground{0, 0, 0};

} // namespace grelmark
