/*
 * Prepares a tab title by trimming, mapping input that trims to nothing onto no value.
 */
#include "korvid/Model/Workspace/RenameRules.h"

#include "korvid/Model/Support/Text.h"

namespace korvid {

std::optional<std::string> RenameRules::normalize(std::string_view entered) {
    auto trimmed = text::trimWhitespaceAndNewlines(entered);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

} // namespace korvid
