#pragma once
// The order of names in the tree and the search results: case-insensitive,
// in the user's locale.  Names made of printable ASCII (nearly all of them)
// are compared through a table of the collator's own order of those
// characters, so sorting a folder of 100,000 names does not go through the
// collator for each comparison; any other name is compared by the collator.

#include <optional>
#include <string>
#include <string_view>

namespace korvid::NameOrder {

// Negative, zero or positive, as a comparison.  Thread-safe.
int compare(std::string_view a, std::string_view b);

inline bool less(std::string_view a, std::string_view b) {
    return compare(a, b) < 0;
}

// For sorting many names: a key whose byte order is the names' order, for a
// name of printable ASCII; nothing for any other name (compare those).
std::optional<std::string> asciiKey(std::string_view name);

} // namespace korvid::NameOrder
