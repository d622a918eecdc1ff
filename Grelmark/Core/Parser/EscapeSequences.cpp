/*
 * Turns a character typed with Ctrl into the control byte the legacy keyboard encoding sends for
 * it, or nothing when there is no entry.
 */
#include "Grelmark/Core/Parser/EscapeSequences.h"

namespace grelmark {

std::optional<uint8_t> legacyControlMapping(char32_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 1);
    switch (c) {
    case ' ':
    case '@':
    case '2': return 0x00;
    case '3':
    case '[': return 0x1B;
    case '4':
    case '\\': return 0x1C;
    case '5':
    case ']': return 0x1D;
    case '6':
    case '^':
    case '~': return 0x1E;
    case '7':
    case '/':
    case '_': return 0x1F;
    case '8':
    case '?': return 0x7F;
    case '0':
    case '1':
    // Ctrl with 0, 1 or 9 sends the digit itself unchanged.
    case '9': return uint8_t(c);
    default: return std::nullopt;
    }
}

} // namespace grelmark
