/*
 * Combines and writes out usage snapshots: merging lays only the present fields of another
 * snapshot over a copy of this one, and toJson writes percentages as numbers and reset times as
 * texts through rfc3339.
 */
#include "korvid/Model/Agent/ClaudeUsage.h"

#include <cstdio>
#include <ctime>

namespace korvid {

namespace {

template <typename T>
void take(std::optional<T>& into, const std::optional<T>& from) {
    // An absent value never clears one that is present.
    if (from) into = from;
}

} // namespace

ClaudeUsage ClaudeUsage::merging(const ClaudeUsage& other) const {
    ClaudeUsage merged = *this;
    take(merged.fiveHourPercent, other.fiveHourPercent);
    take(merged.fiveHourResetsAt, other.fiveHourResetsAt);
    take(merged.weeklyPercent, other.weeklyPercent);
    take(merged.weeklyResetsAt, other.weeklyResetsAt);
    take(merged.fableWeeklyPercent, other.fableWeeklyPercent);
    take(merged.fableWeeklyResetsAt, other.fableWeeklyResetsAt);
    return merged;
}

std::string rfc3339(UsageDate date) {
    using namespace std::chrono;
    auto millis = duration_cast<milliseconds>(date.time_since_epoch()).count();
    // The split rounds toward minus infinity, so times before the epoch still give a fraction
    // between 0 and 999. For example, -1500 ms becomes -2 s and 500 ms, which is
    // 1969-12-31T23:59:58.500Z.
    auto seconds = millis / 1000;
    auto rest = millis % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    std::time_t t = std::time_t(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[48];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
    std::string out(buffer, n);
    // A whole second is written without a fraction, as in "…:00Z".
    if (rest) {
        std::snprintf(buffer, sizeof buffer, ".%03d", int(rest));
        out += buffer;
    }
    return out + "Z";
}

nlohmann::json ClaudeUsage::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    auto put = [&](const char* key, const auto& value) {
        if (!value) return;
        // The field's type chooses the output: double fields become numbers, and every other
        // field, a time point, becomes an RFC 3339 text.
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, double>)
            out[key] = *value;
        else
            out[key] = rfc3339(*value);
    };
    put("fiveHourPercent", fiveHourPercent);
    put("fiveHourResetsAt", fiveHourResetsAt);
    put("weeklyPercent", weeklyPercent);
    put("weeklyResetsAt", weeklyResetsAt);
    put("fableWeeklyPercent", fableWeeklyPercent);
    put("fableWeeklyResetsAt", fableWeeklyResetsAt);
    return out;
}

} // namespace korvid
