/*
 * Provides byte-level text helpers over string_view: trimming, UTF-8 validation and repair, line
 * splitting, replacement and prefix tests. The trimming functions return views into their
 * argument, so a result lives only as long as the caller's buffer. Both Unicode-aware helpers rest
 * on decodeScalar, which accepts only well-formed UTF-8 (no overlong forms, surrogates or values
 * above U+10FFFF). decodeScalarBefore reuses it to step backwards.
 */
#include "korvid/Model/Support/Text.h"

#include <cstdint>

namespace korvid::text {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Decodes one scalar at s[i]; returns its length, or 0 when the bytes there
// do not start a valid sequence.
std::size_t decodeScalar(std::string_view s, std::size_t i, char32_t& out) {
    auto byte = [&](std::size_t k) { return std::uint8_t(s[k]); };
    std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 to FF would exceed
    // U+10FFFF, so they fall to the else branch. The minimum check still rejects overlong three-
    // and four-byte forms such as E0 80 80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

// Length of the scalar that ends at s[end - 1], or 0 when invalid.
std::size_t decodeScalarBefore(std::string_view s, std::size_t end, char32_t& out) {
    std::size_t start = end;
    // Walks back over at most three continuation bytes to find the lead. The final check requires
    // the sequence to end exactly at `end`, so a stray continuation byte answers 0.
    while (start > 0 && end - start < 4) {
        --start;
        if ((std::uint8_t(s[start]) & 0xC0) != 0x80) break;
    }
    std::size_t length = decodeScalar(s, start, out);
    return start + length == end ? length : 0;
}

bool isUnicodeWhitespace(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trimWhitespaceAndNewlines(std::string_view s) {
    char32_t c;
    while (!s.empty()) {
        std::size_t n = decodeScalar(s, 0, c);
        // An invalid sequence stops the trimming, so malformed bytes at either edge are kept.
        if (n == 0 || !isUnicodeWhitespace(c)) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t n = decodeScalarBefore(s, s.size(), c);
        if (n == 0 || !isUnicodeWhitespace(c)) break;
        s.remove_suffix(n);
    }
    return s;
}

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        std::size_t n = decodeScalar(bytes, i, c);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        // Appends U+FFFD encoded as UTF-8. Example: "a\xE2\x82b" gives "a", then one replacement
        // for E2 82, then "b".
        out += "\xEF\xBF\xBD";
        // Skip the lead byte and any continuation bytes that cannot start a
        // sequence of their own.
        ++i;
        while (i < bytes.size() && (std::uint8_t(bytes[i]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        // An empty input yields one empty piece.
        auto end = s.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(s.substr(start));
            return lines;
        }
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without advancing, so the text is returned as
    // it is.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
        out.append(s.substr(start, at - start));
        out.append(to);
        // The search resumes after the replaced match, so inserted text is never rescanned. For
        // example, replacing "a" by "aa" in "aa" gives "aaaa".
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    // substr clamps at the end, so a prefix longer than s compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace korvid::text
