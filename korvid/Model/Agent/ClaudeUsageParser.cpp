/*
 * Reads the usage limits from two JSON shapes into ClaudeUsage. The first is the status line
 * input, which holds a "rate_limits" object. The second is the OAuth usage response, which has
 * windows at the top level and an optional "limits" array. Both use percent, which prefers
 * "used_percentage" to "utilization", and resetDate, which accepts epoch seconds as a number or as
 * decimal text, or else RFC 3339 text. Every time passes through fromEpochSeconds, which rejects
 * values beyond maxEpochSeconds. remainingLabel turns the time left before a reset into a short
 * label in days, hours or minutes.
 */
#include "korvid/Model/Agent/ClaudeUsageParser.h"

#include "korvid/Model/Support/JsonFile.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace korvid {

namespace {

// About year 2223 either way: far enough for any reset time, near enough
// that the clock's nanosecond count cannot overflow.
constexpr double maxEpochSeconds = 8e9;

// Whole seconds and the fraction apart, so that 0.25 s stays 250 ms
// instead of picking up the rounding of one large double.
std::optional<UsageDate> fromEpochSeconds(double seconds, double fraction = 0) {
    // NaN and infinities are refused, and so are values beyond the bound on either side.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxEpochSeconds) return std::nullopt;
    // Example: -1.25 s gives whole -2 and fraction 0.75, so 750000000 ns are added. An RFC 3339
    // time passes in whole seconds, with its fraction given separately.
    double whole = std::floor(seconds);
    fraction += seconds - whole;
    auto nanos = std::chrono::nanoseconds(std::llround(fraction * 1e9));
    return UsageDate(
        std::chrono::duration_cast<UsageDate::duration>(std::chrono::seconds(std::int64_t(whole)) + nanos));
}

// Gives nullptr for a non-object, so lookups can chain through absent or wrongly typed levels
// without a separate check.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
    auto value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// Integer JSON numbers are converted to double as well.
std::optional<double> number(const nlohmann::json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// A whole decimal number: optional sign, digits with an optional fraction,
// optional exponent.  No white space anywhere.
bool isDecimalNumber(std::string_view s) {
    // The whole text must match, because strtod would accept leading spaces and a number followed
    // by other text. Examples: "1717243200", "-1.5e3", ".5" and "1." pass; ".", "1e" and " 12"
    // fail.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

bool readDigits(std::string_view s, std::size_t at, std::size_t count, int& out) {
    // The bounds are checked before any character is read. On failure, out may hold a partial
    // value.
    if (at + count > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Space, tab and the Unicode space separators, not line breaks.
std::string_view trimSpaces(std::string_view s) {
    static constexpr std::string_view spaces[] = {" ",
                                                  "\t",
                                                  "\xC2\xA0",
                                                  "\xE1\x9A\x80",
                                                  "\xE2\x80\x80",
                                                  "\xE2\x80\x81",
                                                  "\xE2\x80\x82",
                                                  "\xE2\x80\x83",
                                                  "\xE2\x80\x84",
                                                  "\xE2\x80\x85",
                                                  "\xE2\x80\x86",
                                                  "\xE2\x80\x87",
                                                  "\xE2\x80\x88",
                                                  "\xE2\x80\x89",
                                                  "\xE2\x80\x8A",
                                                  "\xE2\x80\xAF",
                                                  "\xE2\x81\x9F",
                                                  "\xE3\x80\x80"};
    // The loop repeats until a pass removes nothing, so runs of mixed separators at both ends are
    // all removed.
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        for (auto space : spaces) {
            if (s.starts_with(space)) s.remove_prefix(space.size()), trimmed = true;
            if (s.ends_with(space)) s.remove_suffix(space.size()), trimmed = true;
        }
    }
    return s;
}

bool isFable(const nlohmann::json& entry) {
    auto kind = member(entry, "kind");
    // An entry counts only when its kind is "weekly_scoped" and scope.model.display_name is a
    // string. The name is compared after trimming and lowercasing each byte, so " Fable " matches
    // "fable".
    if (!kind || !kind->is_string() || kind->get_ref<const std::string&>() != "weekly_scoped") return false;
    auto scope = objectMember(entry, "scope");
    auto model = scope ? objectMember(*scope, "model") : nullptr;
    auto name = model ? member(*model, "display_name") : nullptr;
    if (!name || !name->is_string()) return false;
    std::string lowered(trimSpaces(name->get_ref<const std::string&>()));
    for (auto& c : lowered)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lowered == "fable";
}

bool isArrayOfObjects(const nlohmann::json* value) {
    // An empty array passes, but a single item that is not an object makes the whole array count
    // as absent.
    if (!value || !value->is_array()) return false;
    for (const auto& item : *value)
        if (!item.is_object()) return false;
    return true;
}

} // namespace

std::optional<double> ClaudeUsageParser::percent(const nlohmann::json* object) {
    if (!object) return std::nullopt;
    // "used_percentage" wins even when "utilization" is present; a used_percentage that is not a
    // number falls back to utilization.
    if (auto used = number(member(*object, "used_percentage"))) return used;
    return number(member(*object, "utilization"));
}

std::optional<UsageDate> ClaudeUsageParser::resetDate(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    // A JSON number is taken as seconds since the epoch.
    if (value->is_number()) return fromEpochSeconds(value->get<double>());
    if (!value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    // The text has already passed isDecimalNumber, so strtod reads all of it. For example,
    // "1717243200.5" keeps its half second.
    if (isDecimalNumber(text)) return fromEpochSeconds(std::strtod(text.c_str(), nullptr));
    return parseRFC3339(text);
}

std::optional<UsageDate> ClaudeUsageParser::parseRFC3339(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    int year, month, day, hour, minute, second;
    // The year is read first, and the size test then makes every fixed index up to 19 valid. The
    // shortest accepted form, "YYYY-MM-DDTHH:MM:SSZ", is 20 characters long.
    if (!readDigits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !readDigits(s, 5, 2, month) ||
        s[7] != '-' || !readDigits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
        !readDigits(s, 11, 2, hour) || s[13] != ':' || !readDigits(s, 14, 2, minute) || s[16] != ':' ||
        !readDigits(s, 17, 2, second))
        return std::nullopt;
    std::size_t i = 19;
    double fraction = 0;
    if (i < s.size() && s[i] == '.') {
        std::size_t start = ++i;
        double scale = 0.1;
        // Any number of fraction digits is read; ".250" gives 0.25. A dot with no digits after it
        // is refused.
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            fraction += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    int offsetMinutes = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int sign = s[i] == '-' ? -1 : 1;
        int oh, om;
        // The offset needs exactly "HH:MM"; the size test before s[i + 3] keeps that index in
        // range. For example, "+09:00" gives 540 minutes.
        if (!readDigits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
            !readDigits(s, i + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = sign * (oh * 60 + om);
        i += 6;
    } else {
        return std::nullopt;
    }
    // Any text after the offset rejects the whole date.
    if (i != s.size()) return std::nullopt;

    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                        std::chrono::day(unsigned(day))};
    // A leap second (:60) is read as the first moment after it.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // The offset is subtracted, so 12:00+09:00 becomes 03:00 UTC. Second 60 adds a full minute,
    // which gives the start of the next minute.
    double seconds = double(sys_days(date).time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 +
                     second - offsetMinutes * 60;
    return fromEpochSeconds(seconds, fraction);
}

std::optional<ClaudeUsage> ClaudeUsageParser::parseStatusLine(std::string_view data) {
    auto root = JsonFile::parse(data);
    if (!root || !root->is_object()) return std::nullopt;
    auto limits = objectMember(*root, "rate_limits");
    if (!limits) return std::nullopt;
    auto fiveHour = objectMember(*limits, "five_hour");
    auto sevenDay = objectMember(*limits, "seven_day");
    // This returns nothing only when both windows are missing. A window that is present but has no
    // usable fields still yields a usage whose fields are all absent.
    if (!fiveHour && !sevenDay) return std::nullopt;
    ClaudeUsage usage;
    if (fiveHour) {
        usage.fiveHourPercent = percent(fiveHour);
        usage.fiveHourResetsAt = resetDate(member(*fiveHour, "resets_at"));
    }
    if (sevenDay) {
        usage.weeklyPercent = percent(sevenDay);
        usage.weeklyResetsAt = resetDate(member(*sevenDay, "resets_at"));
    }
    return usage;
}

std::optional<ClaudeUsage> ClaudeUsageParser::parseOAuthUsage(std::string_view data) {
    auto root = JsonFile::parse(data);
    if (!root || !root->is_object()) return std::nullopt;
    ClaudeUsage usage;
    if (auto fiveHour = objectMember(*root, "five_hour")) {
        usage.fiveHourPercent = percent(fiveHour);
        usage.fiveHourResetsAt = resetDate(member(*fiveHour, "resets_at"));
    }
    if (auto sevenDay = objectMember(*root, "seven_day")) {
        usage.weeklyPercent = percent(sevenDay);
        usage.weeklyResetsAt = resetDate(member(*sevenDay, "resets_at"));
    }
    // counted is set only by a matching entry with a numeric "percent"; when several entries
    // match, the last one wins.
    bool counted = false;
    auto limits = member(*root, "limits");
    if (isArrayOfObjects(limits)) {
        for (const auto& entry : *limits) {
            if (!isFable(entry)) continue;
            auto value = number(member(entry, "percent"));
            if (!value) continue;
            counted = true;
            usage.fableWeeklyPercent = value;
            usage.fableWeeklyResetsAt = resetDate(member(entry, "resets_at"));
        }
    }
    if (!counted) {
        // The first of these keys that is present ends the search, even when its value is not an
        // object. No reset time is read from these keys.
        for (const char* key : {"fable_weekly", "fable_seven_day", "seven_day_fable"}) {
            auto value = member(*root, key);
            if (!value) continue;
            if (value->is_object()) usage.fableWeeklyPercent = percent(value);
            break;
        }
    }
    // Unlike parseStatusLine, this gives nothing when no field at all was found.
    if (usage.isEmpty()) return std::nullopt;
    return usage;
}

std::optional<std::string> ClaudeUsageParser::remainingLabel(UsageDate until, UsageDate now) {
    // The time left is truncated to whole seconds, and anything under one second gives no label.
    auto s = std::chrono::duration_cast<std::chrono::seconds>(until - now).count();
    if (s < 1) return std::nullopt;
    // Examples: 90061 s gives "1일 1시간" (minutes are dropped once a day is reached), 3660 s gives
    // "1시간 1분", and 30 s gives "1분" through the max.
    auto d = s / 86400, h = (s % 86400) / 3600, m = (s % 3600) / 60;
    if (s >= 86400) return std::to_string(d) + "일" + (h >= 1 ? " " + std::to_string(h) + "시간" : "");
    if (h >= 1) return std::to_string(h) + "시간" + (m >= 1 ? " " + std::to_string(m) + "분" : "");
    return std::to_string(std::max<long long>(1, m)) + "분";
}

} // namespace korvid
