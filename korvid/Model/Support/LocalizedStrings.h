#pragma once
// The application's user-visible texts for menu and settings keys, in
// Korean.  Texts with "%s" take a name, texts with "%d" a number.

#include <string>
#include <string_view>

namespace korvid {

class LocalizedStrings final {
public:
    // The key itself when it has no text, so a missing entry shows up
    // plainly instead of as an empty label.
    static std::string_view text(std::string_view key);
    // The text with its first "%s" replaced by `argument`.
    static std::string format(std::string_view key, std::string_view argument);
    // The text with its first "%d" replaced by `number`.
    static std::string format(std::string_view key, long long number);
};

} // namespace korvid
