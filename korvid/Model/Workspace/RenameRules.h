#pragma once
// What a tab rename stores.

#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class RenameRules final {
public:
    // The entered text without surrounding white space and line breaks
    // (Unicode ones included); nothing when that leaves no text, which
    // clears the custom title.
    static std::optional<std::string> normalize(std::string_view entered);
};

} // namespace korvid
