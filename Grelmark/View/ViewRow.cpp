/*
 * Turns the terminal's colours and one buffer line into cells ready to draw. `ViewColors::update`
 * copies the palette, the default colours and the cursor colour into 0xAARRGGBB form and reports
 * whether any slot changed. `buildViewRow` then reads those colours, so rows use whatever colours
 * the last `update` stored. It walks the line's cells, resolves a style only when the attribute
 * differs from the previous cell's, and fills the columns past the line's end with blank cells in
 * the default colours.
 */
#include "Grelmark/View/ViewRow.h"

#include "Grelmark/Core/Terminal/Terminal.h"

namespace grelmark {

bool ViewColors::update(const Terminal& terminal) {
    bool changed = false;
    auto set = [&](uint32_t& slot, uint32_t value) {
        if (slot != value) {
            slot = value;
            changed = true;
        }
    };
    const auto& ansi = terminal.ansiColors;
    for (size_t i = 0; i < palette.size(); i++) {
        // Slots past the end of the terminal's list get a default-constructed Color, so every slot
        // is written on each call. `argb` keeps the top byte of each 16-bit channel, e.g. red
        // 0xff80 becomes 0xff.
        const Color c = i < ansi.size() ? ansi[i] : Color{};
        set(palette[i], argb(c.red, c.green, c.blue));
    }
    const Color& fg = terminal.foregroundColor;
    const Color& bg = terminal.backgroundColor;
    set(foreground, argb(fg.red, fg.green, fg.blue));
    set(background, argb(bg.red, bg.green, bg.blue));
    // With no cursor colour set, the cursor follows the default foreground.
    const Color cursorColor = terminal.cursorColor.value_or(fg);
    set(cursor, argb(cursorColor.red, cursorColor.green, cursorColor.blue));
    return changed;
}

namespace {

inline uint32_t resolve(const AttrColor& color, bool foregroundRole, bool brightBold,
                        const ViewColors& colors) {
    switch (color.kind) {
    case AttrColor::Kind::ansi256: {
        uint8_t index = color.code();
        // Only palette colours brighten under bold, e.g. index 1 becomes 9; true colours and
        // defaults are left as they are.
        if (brightBold && index < 8) index += 8;
        return colors.palette[index];
    }
    case AttrColor::Kind::trueColor:
        return 0xff000000u | (uint32_t(color.red) << 16) | (uint32_t(color.green) << 8) | color.blue;
    // A default colour takes the role it is resolved for, so inverse turns a default background
    // into the default foreground and the reverse.
    case AttrColor::Kind::defaultColor: return foregroundRole ? colors.foreground : colors.background;
    case AttrColor::Kind::defaultInvertedColor: return foregroundRole ? colors.background : colors.foreground;
    }
    // Reached only for a kind that none of the cases handle.
    return colors.foreground;
}

// Masking each byte's low bit before the shift keeps a channel's halved value from carrying into
// its neighbour, e.g. 0xff and 0x00 give 0x7f. Alpha is forced opaque.
inline uint32_t blendHalf(uint32_t a, uint32_t b) {
    // Dim: halfway between the text and its background.
    return 0xff000000u | (((a & 0xfefefe) >> 1) + ((b & 0xfefefe) >> 1));
}

} // namespace

void buildViewRow(const BufferLine& line, int cols, const ViewColors& colors, ViewRow& row) {
    // A line shorter than `cols` is padded below. When `cols` is not positive, the row ends up
    // with no cells.
    const int count = std::min(cols, line.count());
    row.cells.resize(size_t(std::max(cols, 0)));
    row.mode = line.renderMode;
    const CharData* cells = line.data();
    ViewCell* out = row.cells.data();
    // Neighbouring cells mostly share their attribute: resolve it once per run.
    const Attribute* last = nullptr;
    ViewCell style;
    for (int i = 0; i < count; i++) {
        const CharData& cell = cells[i];
        // `last` points into this line's cells, so the cache lives only for this call. The first
        // cell always resolves.
        if (!last || !(cell.attribute == *last)) {
            last = &cell.attribute;
            const Attribute& a = cell.attribute;
            const bool bold = has(a.style, CharacterStyle::bold);
            const bool inverse = has(a.style, CharacterStyle::inverse);
            // Brightening always follows the attribute's own foreground colour, whichever side
            // inverse puts it on.
            uint32_t fg = resolve(inverse ? a.bg : a.fg, !inverse, bold && !inverse, colors);
            uint32_t bg = resolve(inverse ? a.fg : a.bg, inverse, bold && inverse, colors);
            // Dim runs after inverse has been applied, so text blends towards the background
            // actually drawn behind it.
            if (has(a.style, CharacterStyle::dim)) fg = blendHalf(fg, bg);
            uint8_t flags = 0;
            if (bold) flags |= ViewCell::bold;
            if (has(a.style, CharacterStyle::italic)) flags |= ViewCell::italic;
            if (has(a.style, CharacterStyle::crossedOut)) flags |= ViewCell::strike;
            style.fg = fg;
            style.bg = bg;
            style.flags = flags;
            // The underline flag with no style set draws a single underline.
            style.underline =
                has(a.style, CharacterStyle::underline)
                    ? (a.underlineStyle == UnderlineStyle::none ? UnderlineStyle::single : a.underlineStyle)
                    : UnderlineStyle::none;
            style.underlineColor = a.underlineColor ? resolve(*a.underlineColor, true, false, colors) : fg;
            if (has(a.style, CharacterStyle::invisible)) style.fg = bg;
        }
        ViewCell& o = out[i];
        o = style;
        const bool invisible = has(cell.attribute.style, CharacterStyle::invisible);
        // Spaces and invisible cells get code 0, so no glyph is drawn for them.
        o.code = (invisible || cell.code == ' ') ? 0 : cell.code;
        o.width = uint8_t(cell.width < 0 ? 1 : cell.width);
        // A payload is not part of the attribute compared above, so the link styling is applied to
        // each cell. A link adds a dashed underline in the text colour only when no underline is
        // already set.
        if (cell.payload) {
            o.flags |= ViewCell::link;
            if (o.underline == UnderlineStyle::none) {
                o.underline = UnderlineStyle::dashed;
                o.underlineColor = o.fg;
            }
        }
    }
    ViewCell blank;
    blank.fg = colors.foreground;
    blank.bg = colors.background;
    for (int i = count; i < cols; i++)
        out[i] = blank;
}

} // namespace grelmark
