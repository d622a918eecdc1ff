#pragma once
// The designatable character sets (ESC ( F and friends): DEC Special
// Graphics, UK, US ASCII and the DEC national replacement sets.

#include <array>
#include <cstdint>

namespace grelmark {

struct CharSet {
    // Replacement per 7-bit byte; 0 means the byte prints as itself.
    std::array<char32_t, 128> map{};

    char32_t replacement(uint8_t byte) const { return byte < 128 ? map[byte] : 0; }
};

namespace CharSets {
// The set designated by final byte `final`, or null for one we do not know.
const CharSet* forFinal(uint8_t final);
} // namespace CharSets

} // namespace grelmark
