#pragma once
// Text helpers shared by the application models.

#include <string>
#include <string_view>
#include <vector>

namespace korvid::text {

// Trims spaces and tabs (and a carriage return, so that files saved with
// CRLF line ends read the same) from both ends.
std::string_view trimBlanks(std::string_view s);

// Trims Unicode white space and line breaks from both ends of UTF-8 text.
std::string_view trimWhitespaceAndNewlines(std::string_view s);

// Each invalid UTF-8 sequence (a bad lead byte with the continuation bytes
// after it) becomes one U+FFFD.
std::string repairUtf8(std::string_view bytes);

// Splits at line feeds, keeping empty pieces ("a\n" gives "a" and "").
std::vector<std::string_view> splitLines(std::string_view s);

// Every occurrence of `from` replaced by `to`, in one pass.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

} // namespace korvid::text
