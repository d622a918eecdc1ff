#pragma once
// Text as pairs of hex digits, as some reports and requests carry it
// (XTGETTCAP names and values, titles in hex mode).

#include <optional>
#include <string>
#include <string_view>

namespace grelmark::HexText {

// Upper-case digits, two per byte.
std::string encode(std::string_view text);

// Either case; nothing when the length is odd or a digit is not hex.
std::optional<std::string> decode(std::string_view hex);

} // namespace grelmark::HexText
