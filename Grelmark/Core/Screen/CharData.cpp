/*
 * Turns a cell's rendition into SGR parameter text, and a cell's code into UTF-8 for display and
 * debugging.
 */
#include "Grelmark/Core/Screen/CharData.h"

#include "Grelmark/Core/Unicode/Utf8.h"

namespace grelmark {

namespace {

void appendColor(std::string& out, const AttrColor& color, const char* low, const char* high,
                 const char* ext) {
    switch (color.kind) {
    case AttrColor::Kind::trueColor:
        out += ';';
        out += ext;
        out += ";2;";
        out +=
            std::to_string(color.red) + ';' + std::to_string(color.green) + ';' + std::to_string(color.blue);
        break;
    case AttrColor::Kind::ansi256: {
        int code = color.code();
        // Palette indices 0-7 use the short form, 8-15 the bright form and the rest the indexed
        // form: foreground 3 gives ";33", 9 gives ";91", 200 gives ";38;5;200".
        if (code < 8) {
            out += ';';
            out += low;
            out += std::to_string(code);
        } else if (code < 16) {
            out += ';';
            out += high;
            out += std::to_string(code - 8);
        } else {
            out += ';';
            out += ext;
            out += ";5;" + std::to_string(code);
        }
        break;
    }
    case AttrColor::Kind::defaultColor:
    // Default colours add nothing, because the leading "0" reset already selects them.
    case AttrColor::Kind::defaultInvertedColor: break;
    }
}

} // namespace

std::string Attribute::toSgr() const {
    // Starting with "0" resets everything, so only set style bits and non-default colours follow:
    // bold with foreground index 1 gives "0;1;31m".
    std::string out = "0";
    if (has(style, CharacterStyle::bold)) out += ";1";
    if (has(style, CharacterStyle::underline)) out += ";4";
    if (has(style, CharacterStyle::blink)) out += ";5";
    if (has(style, CharacterStyle::inverse)) out += ";7";
    if (has(style, CharacterStyle::invisible)) out += ";8";
    appendColor(out, fg, "3", "9", "38");
    appendColor(out, bg, "4", "10", "48");
    out += 'm';
    return out;
}

std::string CharData::getCharacter() const {
    std::string out;
    appendUtf8(out, isValidScalar(code) ? char32_t(code) : U' ');
    return out;
}

std::string CharData::debugDescription() const {
    // There is no separator: code 65 gives "CharData:65A".
    return "CharData:" + std::to_string(code) + getCharacter();
}

} // namespace grelmark
