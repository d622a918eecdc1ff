/*
 * Validates, decodes and encodes UTF-8 for the engine. decodeUtf8 runs the strict validator first
 * and only then decodes, so its loop reads continuation bytes with no bounds or range checks.
 * encodeUtf8 drops every value that isValidScalar rejects instead of encoding it.
 */
#pragma once
// Small UTF-8 helpers shared by the engine.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace grelmark {

constexpr bool isValidScalar(int64_t c) {
    return c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Appends the UTF-8 encoding of a valid scalar.
inline void appendUtf8(std::string& out, char32_t c) {
    // The encoding length depends on the scalar: 1 byte below 0x80, 2 below 0x800, 3 below
    // 0x10000, otherwise 4. For example, U+00E9 gives C3 A9.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Whether `bytes` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
inline bool isValidUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int need;
        uint8_t lo = 0x80, hi = 0xBF;
        // Leads C0, C1 and F5 and above are refused. E0 and F0 raise the lower bound of the second
        // byte to reject overlong forms, ED lowers its upper bound to reject surrogates, and F4
        // lowers it to stop past U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // The lead and all its continuation bytes must fit, so n - i must exceed need. For
        // example, a three-byte lead with only 2 bytes left fails.
        if (n - i <= size_t(need)) return false;
        // Only the first continuation byte has the narrowed range. The others accept any value
        // from 80 to BF.
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (int k = 2; k <= need; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += size_t(need) + 1;
    }
    return true;
}

inline bool isValidUtf8(std::span<const uint8_t> bytes) {
    return isValidUtf8(bytes.data(), bytes.size());
}

inline bool isAscii(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes)
        if (b >= 0x80) return false;
    return true;
}

// The scalars of well-formed UTF-8; nothing when the bytes are not.
inline std::optional<std::u32string> decodeUtf8(std::span<const uint8_t> bytes) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    std::u32string out;
    // Reserving one scalar per byte covers the largest possible output, which is all-ASCII input.
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t b = bytes[i];
        // Lead bytes are already known to be valid here, so comparing with E0 and F0 is enough to
        // pick the length.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k)
            c = c << 6 | (bytes[i + size_t(k)] & 0x3F);
        out += c;
        i += size_t(extra) + 1;
    }
    return out;
}

inline std::optional<std::u32string> decodeUtf8(std::string_view text) {
    return decodeUtf8(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

inline std::string encodeUtf8(std::u32string_view scalars) {
    std::string out;
    for (char32_t c : scalars)
        if (isValidScalar(c)) appendUtf8(out, c);
    return out;
}

} // namespace grelmark
