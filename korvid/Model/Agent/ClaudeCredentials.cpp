/*
 * Reads the OAuth access token from the agent's credentials JSON at claudeAiOauth.accessToken. It
 * gives nothing when the file, either key or a usable value is absent.
 */
#include "korvid/Model/Agent/ClaudeCredentials.h"

#include "korvid/Model/Support/JsonFile.h"

namespace korvid {

std::optional<std::string> ClaudeCredentials::readAccessToken(const std::filesystem::path& file) {
    // Reads at most 256 KiB; a larger or unreadable file yields no value, and so no token.
    auto read = JsonFile::read(file, 256 * 1024);
    if (!read.value || !read.value->is_object()) return std::nullopt;
    auto oauth = read.value->find("claudeAiOauth");
    if (oauth == read.value->end() || !oauth->is_object()) return std::nullopt;
    auto token = oauth->find("accessToken");
    if (token == oauth->end() || !token->is_string()) return std::nullopt;
    auto value = token->get<std::string>();
    if (value.empty()) return std::nullopt;
    for (unsigned char c : value)
        if (c < 0x21 || c > 0x7e) return std::nullopt; // no spaces, controls or line breaks
    return value;
}

} // namespace korvid
