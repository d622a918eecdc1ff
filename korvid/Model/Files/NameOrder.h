#pragma once
// The order of names in the tree and the search results: case-insensitive,
// in the user's locale.  Names made of printable ASCII (nearly all of them)
// are compared through a table of the collator's own order of those
// characters, so sorting a folder of 100,000 names does not go through the
// collator for each comparison; any other name is compared by the collator.

#include <string_view>

namespace korvid::NameOrder {

// Negative, zero or positive, as a comparison.  Thread-safe.
int compare(std::string_view a, std::string_view b);

inline bool less(std::string_view a, std::string_view b) {
    return compare(a, b) < 0;
}

// For sorting many names: the rank of each byte of printable ASCII in the
// order (1 and up; equal for characters that compare equal, such as 'a' and
// 'A'), and 0 for every other byte, whose names must go through compare().
// Null when no collator could be made.
const unsigned char* asciiRanks();

} // namespace korvid::NameOrder
