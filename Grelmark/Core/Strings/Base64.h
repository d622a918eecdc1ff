#pragma once
// Base64 (standard alphabet, RFC 4648) for the string commands that carry
// binary data: clipboard contents, inline pictures and image transfers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grelmark {

namespace Base64 {

// With '=' padding.
std::string encode(std::span<const uint8_t> bytes);

// Only the standard alphabet with correct padding: the length is a multiple
// of four and '=' appears only as the last one or two characters.  Any other
// byte, whitespace included, fails the whole text.  Empty text is empty data.
std::optional<std::vector<uint8_t>> decode(std::span<const uint8_t> text);
std::optional<std::vector<uint8_t>> decode(std::string_view text);

// Skips every byte outside the alphabet and stops at the first '='; missing
// padding is accepted.  Fails only when the characters left over after the
// last full group of four cannot form a byte (a single character).
std::optional<std::vector<uint8_t>> decodeLenient(std::span<const uint8_t> text);

// The decoded size of `length` characters of Base64, rounded up.
constexpr size_t decodedSizeBound(size_t length) {
    return (length + 3) / 4 * 3;
}

} // namespace Base64

} // namespace grelmark
