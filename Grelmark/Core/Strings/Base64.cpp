/*
 * Converts bytes to and from standard Base64. Encoding packs three bytes into four characters, and
 * a final group of one or two bytes is padded with "=". Both decoders map characters through a
 * 256-entry lookup table, build groups of four six-bit values in an accumulator and unpack them
 * with flushGroup. The strict decoder rejects any byte outside the alphabet, while the lenient one
 * skips such bytes.
 */
#include "Grelmark/Core/Strings/Base64.h"

#include <array>

namespace grelmark {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t invalid = -1;

constexpr std::array<int8_t, 256> makeValues() {
    // The table covers all 256 byte values, so any input byte is a valid index. "=" stays invalid,
    // so padding anywhere but the end fails strict decoding.
    std::array<int8_t, 256> values{};
    for (auto& v : values)
        v = invalid;
    for (int i = 0; i < 64; ++i)
        values[uint8_t(alphabet[i])] = int8_t(i);
    return values;
}

constexpr std::array<int8_t, 256> values = makeValues();

// Appends the bytes of `count` (2 to 4) six-bit values packed in `bits`.
void flushGroup(std::vector<uint8_t>& out, uint32_t bits, int count) {
    // Shifting left aligns the values to 24 bits: two values (12 bits) give one byte, three (18
    // bits) give two, and four give three.
    bits <<= 6 * (4 - count);
    out.push_back(uint8_t(bits >> 16));
    if (count >= 3) out.push_back(uint8_t(bits >> 8));
    if (count == 4) out.push_back(uint8_t(bits));
}

} // namespace

std::string Base64::encode(std::span<const uint8_t> bytes) {
    std::string out;
    // Every started group of three bytes becomes four characters: 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t bits = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[bits >> 18];
        out += alphabet[(bits >> 12) & 63];
        out += alphabet[(bits >> 6) & 63];
        out += alphabet[bits & 63];
    }
    const size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and a single "=".
    if (rest > 0) {
        uint32_t bits = uint32_t(bytes[i]) << 16;
        if (rest == 2) bits |= uint32_t(bytes[i + 1]) << 8;
        out += alphabet[bits >> 18];
        out += alphabet[(bits >> 12) & 63];
        out += rest == 2 ? alphabet[(bits >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> Base64::decode(std::span<const uint8_t> text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // The text is a non-empty multiple of four here, so the character before the last one exists.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    const size_t dataLength = text.size() - padding;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < dataLength; ++i) {
        const int8_t v = values[text[i]];
        if (v == invalid) return std::nullopt;
        bits = bits << 6 | uint32_t(v);
        if (++count == 4) {
            flushGroup(out, bits, 4);
            bits = 0;
            count = 0;
        }
    }
    // A remainder of 2 or 3 values comes from padding and yields 1 or 2 bytes.
    if (count > 0) flushGroup(out, bits, count);
    return out;
}

std::optional<std::vector<uint8_t>> Base64::decode(std::string_view text) {
    return decode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<uint8_t>> Base64::decodeLenient(std::span<const uint8_t> text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t byte : text) {
        if (byte == '=') break;
        const int8_t v = values[byte];
        if (v == invalid) continue;
        bits = bits << 6 | uint32_t(v);
        if (++count == 4) {
            flushGroup(out, bits, 4);
            bits = 0;
            count = 0;
        }
    }
    // A single leftover value carries only 6 bits, too few for a byte.
    if (count == 1) return std::nullopt;
    if (count > 0) flushGroup(out, bits, count);
    return out;
}

} // namespace grelmark
