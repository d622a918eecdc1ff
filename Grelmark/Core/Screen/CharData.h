#pragma once
// One screen cell and its rendition.  Cells are plain values stored
// contiguously per line; they are copied on every print and make up the
// scrollback, so they stay at 16 bytes.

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
// A 16-bit handle into the terminal's table of rare cell data (CellExtras:
// an underline colour, a link); 0 is none.
using ExtrasCode = uint16_t;

// One cell, 16 bytes.  `code` is a Unicode scalar (<= 0x400000) or, from
// 0x400001 on, an index into the terminal's grapheme table; 0 is an empty
// cell.  A wide character is followed by a filler cell with code 0 and width
// 0.  The rendition is held in the cell except for the parts few cells have
// (an underline colour, a link), which `extras` refers to.
struct CharData {
    static constexpr int32_t firstGraphemeCode = 0x400001;

    int32_t code = 0;
    AttrColor fg = AttrColor::defaultColor();
    AttrColor bg = AttrColor::defaultColor();
    CharacterStyle style = CharacterStyle::none;
    uint8_t width : 2 = 1;
    UnderlineStyle underlineStyle : 3 = UnderlineStyle::none;
    // Written while protection was on (see Attribute::isProtected).
    bool isProtected : 1 = false;
    // Free for per-cell flags; a new cell has them clear.
    uint8_t spareFlags : 2 = 0;
    ExtrasCode extras = 0;

    static const CharData Null;

    void setValue(int32_t newCode, int8_t size) {
        code = newCode;
        width = uint8_t(size);
    }
    // The rendition of `attribute` that the cell holds itself (not its
    // underline colour).
    void setRendition(const Attribute& attribute) {
        fg = attribute.fg;
        bg = attribute.bg;
        style = attribute.style;
        underlineStyle = attribute.underlineStyle;
        isProtected = attribute.isProtected;
    }
    // The rendition the cell holds itself: all but its underline colour.
    Attribute rendition() const {
        Attribute attribute;
        attribute.fg = fg;
        attribute.bg = bg;
        attribute.style = style;
        attribute.underlineStyle = underlineStyle;
        attribute.isProtected = isProtected;
        return attribute;
    }
    // Same rendition, code and width aside.
    bool sameRendition(const CharData& other) const {
        return fg == other.fg && bg == other.bg && style == other.style &&
               underlineStyle == other.underlineStyle && isProtected == other.isProtected &&
               extras == other.extras;
    }

    // The character of a scalar code as UTF-8; an invalid scalar gives a space.
    std::string getCharacter() const;
    std::string debugDescription() const;

    friend bool operator==(const CharData&, const CharData&) = default;
};
static_assert(sizeof(CharData) == 16, "a cell is 16 bytes");

inline const Attribute Attribute::empty{AttrColor::defaultColor(), AttrColor::defaultInvertedColor()};
inline const CharData CharData::Null{};

} // namespace grelmark
