/*
 * Converts text to two hex digits per byte and back, and any malformed pair rejects the whole
 * input.
 */
#include "Grelmark/Core/Strings/HexText.h"

#include <cstdint>

namespace grelmark::HexText {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (char c : text) {
        // Each byte is split into its high and low nibble: byte 0x3F gives "3" then "F".
        hex += digits[uint8_t(c) >> 4];
        hex += digits[uint8_t(c) & 0xF];
    }
    return hex;
}

std::optional<std::string> decode(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string text;
    text.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digitValue(hex[i]);
        const int low = digitValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The high digit is worth 16: "4a" gives byte 0x4A.
        text += char(high * 16 + low);
    }
    return text;
}

} // namespace grelmark::HexText
