#include "korvid/Model/Settings/FontDefaults.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace korvid {

namespace {

// Case-insensitive prefix of a language tag that ends at a subtag boundary,
// so that "zh-Hant" matches "zh-Hant-TW" and "zh_Hant" but "ko" does not
// match "kok".
bool startsWithTag(std::string_view language, std::string_view prefix) {
    if (language.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = language[i] == '_' ? '-' : language[i];
        if (std::tolower(static_cast<unsigned char>(c)) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    if (language.size() == prefix.size()) return true;
    char next = language[prefix.size()];
    return next == '-' || next == '_' || next == '.' || next == '@';
}

} // namespace

std::optional<std::string> FontDefaults::cjk(const std::vector<std::string>& languages) {
    // Within one language the more specific Chinese tags come first.
    static constexpr std::pair<std::string_view, std::string_view> prefixes[] = {
        {"ko", "Noto Sans CJK KR"},    {"ja", "Noto Sans CJK JP"},    {"zh-Hant", "Noto Sans CJK TC"},
        {"zh-HK", "Noto Sans CJK TC"}, {"zh-TW", "Noto Sans CJK TC"}, {"zh-MO", "Noto Sans CJK TC"},
        {"zh", "Noto Sans CJK SC"},
    };
    for (const auto& language : languages)
        for (const auto& [prefix, family] : prefixes)
            if (startsWithTag(language, prefix)) return std::string(family);
    return std::nullopt;
}

std::vector<std::string> FontDefaults::tail(const std::vector<std::string>& userList,
                                            const std::vector<std::string>& languages) {
    std::vector<std::string> candidates;
    if (auto face = cjk(languages)) candidates.push_back(std::move(*face));
    candidates.emplace_back(icons);
    std::vector<std::string> out;
    for (auto& name : candidates)
        if (std::find(userList.begin(), userList.end(), name) == userList.end())
            out.push_back(std::move(name));
    return out;
}

} // namespace korvid
