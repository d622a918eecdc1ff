#pragma once
// The fonts that follow the user's own list: a CJK face chosen from the
// preferred languages and the icon font, always last.  The terminal's
// renderer makes the same choice; the settings window shows it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class FontDefaults final {
public:
    // The primary family when the user's list names no usable monospaced
    // font (fontconfig's alias for the system's monospaced face).
    static constexpr std::string_view primary = "monospace";
    // The icon font, always appended to the fallbacks.
    static constexpr std::string_view icons = "Symbols Nerd Font Mono";

    // The CJK face of the first language (most preferred first) that names
    // one: Korean, Japanese, Traditional Chinese (zh-Hant, zh-TW, zh-HK,
    // zh-MO) or Simplified Chinese (any other zh).  "zh_TW.UTF-8" counts as
    // "zh-TW".
    static std::optional<std::string> cjk(const std::vector<std::string>& languages);

    // The defaults after the user's list: the CJK face (when there is one)
    // and the icon font, each only when the list does not name it already.
    static std::vector<std::string> tail(const std::vector<std::string>& userList,
                                         const std::vector<std::string>& languages);
};

} // namespace korvid
