#pragma once
// One screen cell and its rendition.  Cells are plain values stored
// contiguously per line; they are copied on every print, so keep them small.

#include <cstdint>
#include <optional>
#include <string>

namespace grelmark {

// A colour as a cell refers to it: a palette index, a direct RGB value, or the
// terminal's default (or inverted default) colour for the role it is used in.
struct AttrColor {
    enum class Kind : uint8_t { ansi256, trueColor, defaultColor, defaultInvertedColor };

    Kind kind = Kind::defaultColor;
    uint8_t red = 0; // the palette index for ansi256
    uint8_t green = 0;
    uint8_t blue = 0;

    static constexpr AttrColor ansi256(uint8_t code) { return {Kind::ansi256, code, 0, 0}; }
    static constexpr AttrColor trueColor(uint8_t r, uint8_t g, uint8_t b) {
        return {Kind::trueColor, r, g, b};
    }
    static constexpr AttrColor defaultColor() { return {Kind::defaultColor, 0, 0, 0}; }
    static constexpr AttrColor defaultInvertedColor() { return {Kind::defaultInvertedColor, 0, 0, 0}; }

    constexpr uint8_t code() const { return red; }
    friend constexpr bool operator==(const AttrColor&, const AttrColor&) = default;
};
static_assert(sizeof(AttrColor) == 4);

// Text style bits.
enum class CharacterStyle : uint8_t {
    none = 0,
    bold = 0x01,
    underline = 0x02,
    blink = 0x04,
    inverse = 0x08,
    invisible = 0x10,
    dim = 0x20,
    italic = 0x40,
    crossedOut = 0x80,
};
constexpr CharacterStyle operator|(CharacterStyle a, CharacterStyle b) {
    return CharacterStyle(uint8_t(a) | uint8_t(b));
}
constexpr CharacterStyle operator&(CharacterStyle a, CharacterStyle b) {
    return CharacterStyle(uint8_t(a) & uint8_t(b));
}
constexpr CharacterStyle operator~(CharacterStyle a) {
    return CharacterStyle(uint8_t(~uint8_t(a)));
}
constexpr CharacterStyle& operator|=(CharacterStyle& a, CharacterStyle b) {
    return a = a | b;
}
constexpr CharacterStyle& operator&=(CharacterStyle& a, CharacterStyle b) {
    return a = a & b;
}
constexpr bool has(CharacterStyle set, CharacterStyle bit) {
    return (uint8_t(set) & uint8_t(bit)) != 0;
}

enum class UnderlineStyle : uint8_t { none = 0, single = 1, double_ = 2, curly = 3, dotted = 4, dashed = 5 };

// The rendition of a cell.
struct Attribute {
    using Color = AttrColor;

    Color fg = Color::defaultColor();
    Color bg = Color::defaultColor();
    CharacterStyle style = CharacterStyle::none;
    // The underline style and the protection flag share one byte.
    UnderlineStyle underlineStyle : 7 = UnderlineStyle::none;
    // Selective erasing (DECSED, DECSEL, DECSERA, and with ISO protection ED,
    // EL, ECH) leaves a protected cell alone.  Set by DECSCA and SPA, not by SGR.
    bool isProtected : 1 = false;
    std::optional<Color> underlineColor; // none: the underline takes the text colour

    // fg default, bg default-inverted: the attribute used where no rendition is given.
    static const Attribute empty;

    // The SGR parameter text that reproduces this attribute ("0;1;31m").
    std::string toSgr() const;

    friend bool operator==(const Attribute&, const Attribute&) = default;
};
static_assert(sizeof(Attribute) == 15);

// A 16-bit handle into the terminal's link table (HyperlinkAtoms); 0 is none.
using TinyAtomCode = uint16_t;

// One cell.  `code` is a Unicode scalar (<= 0x400000) or, from 0x400001 on, an
// index into the terminal's grapheme table; 0 is an empty cell.  A wide
// character is followed by a filler cell with code 0 and width 0.
struct CharData {
    static constexpr int32_t firstGraphemeCode = 0x400001;

    int32_t code = 0;
    int8_t width = 1;
    uint8_t unused = 0;
    TinyAtomCode payload = 0;
    Attribute attribute;

    static const CharData Null;

    constexpr bool hasPayload() const { return payload != 0; }
    std::optional<TinyAtomCode> getPayload() const {
        return payload ? std::optional<TinyAtomCode>(payload) : std::nullopt;
    }
    void setValue(int32_t newCode, int8_t size) {
        code = newCode;
        width = size;
    }
    void setPayload(TinyAtomCode atom) { payload = atom; }

    // The character of a scalar code as UTF-8; an invalid scalar gives a space.
    std::string getCharacter() const;
    std::string debugDescription() const;

    friend bool operator==(const CharData&, const CharData&) = default;
};
static_assert(sizeof(CharData) <= 24, "a cell must stay within 24 bytes");

inline const Attribute Attribute::empty{AttrColor::defaultColor(), AttrColor::defaultInvertedColor()};
inline const CharData CharData::Null{};

} // namespace grelmark
