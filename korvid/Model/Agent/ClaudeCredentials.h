#pragma once
// The agent's OAuth access token, read afresh from its credentials file
// (~/.claude/.credentials.json, object "claudeAiOauth", string
// "accessToken") for every request.  The token is never logged, stored or
// handed to another process.

#include <filesystem>
#include <optional>
#include <string>

namespace korvid {

class ClaudeCredentials {
public:
    static std::filesystem::path defaultPath(const std::filesystem::path& home) {
        return home / ".claude" / ".credentials.json";
    }

    // Nothing when the file is missing, unreadable, larger than a
    // credentials file can be, not the expected JSON, or when the token
    // holds characters that cannot go into an HTTP header.
    static std::optional<std::string> readAccessToken(const std::filesystem::path& file);
};

} // namespace korvid
