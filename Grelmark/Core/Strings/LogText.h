/*
 * Three overloads format byte spans, 64-bit integer spans and CSI parameters in the same way.
 */
#pragma once
// How the engine's log lines print lists: "[" + decimal elements joined by
// ", " + "]".

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <span>
#include <string>

namespace grelmark {

// std::to_string has no character overload, so each byte prints as a number; an empty span gives
// "[]".
inline std::string listText(ByteSpan bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

inline std::string listText(std::span<const int64_t> values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// The parameter values go through the integer-span overload above.
inline std::string listText(const CsiParams& pars) {
    return listText(pars.values());
}

} // namespace grelmark
