#include "korvid/Model/Workspace/DropPaths.h"

#include <cstdint>

namespace korvid {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, with its scalar in
// `scalar`; 0 when the bytes there are not UTF-8.
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& scalar) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        scalar = lead;
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        scalar = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        scalar = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        scalar = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        scalar = (scalar << 6) | (byte(at + i) & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (scalar < least[length] || (scalar >= 0xd800 && scalar <= 0xdfff) || scalar > 0x10ffff) return 0;
    return length;
}

bool isControl(std::uint32_t scalar) {
    return scalar < 0x20 || (scalar >= 0x7f && scalar <= 0x9f);
}

// The length of the UTF-8 sequence at `at` when it encodes a printable
// character, else 0.
std::size_t printableSequence(std::string_view text, std::size_t at) {
    std::uint32_t scalar = 0;
    std::size_t length = utf8Sequence(text, at, scalar);
    return length != 0 && !isControl(scalar) ? length : 0;
}

void appendEscaped(std::string& out, std::uint8_t byte) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (byte) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default:
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xf];
    }
}

} // namespace

std::string DropPaths::quote(std::string_view path) {
    if (path.empty()) return "''";
    std::string out;
    out.reserve(path.size() + 2);
    bool inQuotes = false;  // inside '...'
    bool inEscapes = false; // inside $'...'
    const auto close = [&] {
        if (inQuotes || inEscapes) out += '\'';
        inQuotes = inEscapes = false;
    };
    for (std::size_t i = 0; i < path.size();) {
        std::size_t length = printableSequence(path, i);
        if (length == 0) {
            if (!inEscapes) {
                close();
                out += "$'";
                inEscapes = true;
            }
            appendEscaped(out, static_cast<std::uint8_t>(path[i]));
            ++i;
            continue;
        }
        if (path[i] == '\'') {
            // Outside any quotes, as \' between the quoted runs.
            close();
            out += "\\'";
            ++i;
            continue;
        }
        if (!inQuotes) {
            close();
            out += '\'';
            inQuotes = true;
        }
        out.append(path.substr(i, length));
        i += length;
    }
    close();
    return out;
}

std::string DropPaths::pasteSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t scalar = 0;
        std::size_t length = utf8Sequence(text, i, scalar);
        if (length == 0) {
            // Not UTF-8: kept as it is, except a raw C1 byte (an 8-bit CSI
            // would start a paste marker).
            const auto byte = static_cast<std::uint8_t>(text[i]);
            if (byte < 0x80 || byte > 0x9f) out += text[i];
            ++i;
            continue;
        }
        if (scalar != 0x1b && !(scalar >= 0x80 && scalar <= 0x9f)) out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string DropPaths::text(const std::vector<Item>& items) {
    std::string out;
    bool anyFile = false;
    for (const auto& item : items) {
        if (!out.empty()) out += ' ';
        if (item.kind == Item::Kind::file) {
            anyFile = true;
            out += quote(item.value);
        } else {
            out += pasteSafe(item.value);
        }
    }
    if (anyFile) out += ' ';
    return out;
}

} // namespace korvid
