#pragma once
// The plan's usage limits as the agent reports them: the five-hour session
// window, the weekly limit for all models and the weekly limit of the model
// "Fable".  Every field is absent until some source reports it, and a
// source never clears a field another source set.

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace korvid {

using UsageDate = std::chrono::system_clock::time_point;

struct ClaudeUsage {
    std::optional<double> fiveHourPercent;
    std::optional<UsageDate> fiveHourResetsAt;
    std::optional<double> weeklyPercent;
    std::optional<UsageDate> weeklyResetsAt;
    std::optional<double> fableWeeklyPercent;
    std::optional<UsageDate> fableWeeklyResetsAt;

    bool isEmpty() const {
        return !fiveHourPercent && !fiveHourResetsAt && !weeklyPercent && !weeklyResetsAt &&
               !fableWeeklyPercent && !fableWeeklyResetsAt;
    }

    // Present fields of `other` replace ours; absent ones keep ours.
    ClaudeUsage merging(const ClaudeUsage& other) const;

    // For scripts: percentages as numbers, reset times as RFC 3339 UTC
    // texts; absent fields left out.
    nlohmann::json toJson() const;

    friend bool operator==(const ClaudeUsage&, const ClaudeUsage&) = default;
};

// "2025-06-01T12:00:00Z", or with milliseconds when the time has them.
std::string rfc3339(UsageDate date);

} // namespace korvid
