#pragma once
// Reads usage figures from the agent's status-line input and from the usage
// endpoint's reply, and words the time left until a limit resets.

#include "korvid/Model/Agent/ClaudeUsage.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class ClaudeUsageParser {
public:
    // Needs an object under "rate_limits" with "five_hour" and/or
    // "seven_day" objects.
    static std::optional<ClaudeUsage> parseStatusLine(std::string_view data);
    // Needs a JSON object; absent when no field at all is found.
    static std::optional<ClaudeUsage> parseOAuthUsage(std::string_view data);

    // "used_percentage", else "utilization"; only JSON numbers count.
    static std::optional<double> percent(const nlohmann::json* object);
    // Seconds since 1970 as a JSON number or a text made only of a decimal
    // number, else an RFC 3339 date-time (fractional seconds allowed, zone
    // required).  Dates the clock cannot hold are absent.
    static std::optional<UsageDate> resetDate(const nlohmann::json* value);
    static std::optional<UsageDate> parseRFC3339(std::string_view text);

    // "1일 2시간", "1시간 30분", "1분"; nothing when the time has come.
    static std::optional<std::string> remainingLabel(UsageDate until, UsageDate now);
};

} // namespace korvid
