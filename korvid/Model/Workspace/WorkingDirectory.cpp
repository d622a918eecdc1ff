/*
 * Turns a configured start directory into an absolute path: a tilde alone or a tilde-slash prefix
 * becomes home, an absolute path passes through, and anything else gives nothing.
 */
#include "korvid/Model/Workspace/WorkingDirectory.h"

#include "korvid/Model/Support/Text.h"

namespace korvid {

std::optional<std::string> WorkingDirectory::expand(std::string_view value, std::string_view home) {
    std::string_view trimmed = text::trimBlanks(value);
    if (trimmed == "~") return std::string(home);
    // substr(1) keeps the slash, so with home /h, "~/src" gives /h/src. "~user" gives nothing.
    if (text::startsWith(trimmed, "~/")) return std::string(home) + std::string(trimmed.substr(1));
    if (text::startsWith(trimmed, "/")) return std::string(trimmed);
    return std::nullopt;
}

} // namespace korvid
