#pragma once
// A process-wide table that gives short 16-bit numbers to strings (the
// hyperlink payloads that cells carry).  Numbers are reference counted and
// handed out again once released, so a long-running program that opens many
// links does not use the table up for every other terminal in the process.

#include "Grelmark/Core/Screen/CharData.h"

#include <optional>
#include <string>

namespace grelmark {

struct TinyAtom {
    TinyAtomCode code = 0;

    // The number for `value`: an equal live value shares its number (and
    // takes one more reference); otherwise a free number is taken.  Nothing
    // when all 65535 numbers are in use.
    static std::optional<TinyAtomCode> lookup(std::string value);

    // The value stored under `code`; nothing for 0 or a free number.
    static std::optional<std::string> target(TinyAtomCode code);

    // Drops one reference; the number becomes free with the last one.
    static void release(TinyAtomCode code);

    std::optional<std::string> target() const { return target(code); }
    friend bool operator==(const TinyAtom&, const TinyAtom&) = default;
};

} // namespace grelmark
