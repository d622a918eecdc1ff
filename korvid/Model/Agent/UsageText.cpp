/*
 * Builds the status bar's usage strings from a percentage and from the time since figures last
 * arrived.
 */
#include "korvid/Model/Agent/UsageText.h"

#include <cmath>

namespace korvid {

std::string UsageText::wholePercent(double percent) {
    if (!std::isfinite(percent)) return "0";
    // Bounded so that the conversion to an integer is defined.
    double truncated = std::trunc(std::fmax(-1e12, std::fmin(1e12, percent)));
    // For example, 42.9 reads "42" and -3.7 reads "-3".
    return std::to_string(static_cast<long long>(truncated));
}

std::string UsageText::tooltip(const std::string& name, double percent,
                               const std::optional<std::string>& remaining) {
    std::string text = name + " · " + wholePercent(percent) + "% 사용됨";
    if (remaining) text += " · " + *remaining + " 후 재설정";
    return text;
}

std::string UsageText::updatedLabel(const std::optional<UsageDate>& since, UsageDate now) {
    if (!since) return "마지막 업데이트: 대기 중";
    // Whole seconds, floored: 125 s reads as 2 minutes and 7300 s as 2 hours. A `since` in the
    // future gives a negative count, which reads as just now.
    auto e = std::chrono::duration_cast<std::chrono::seconds>(now - *since).count();
    if (e <= 59) return "마지막 업데이트: 방금";
    if (e >= 3600) return "마지막 업데이트: " + std::to_string(e / 3600) + "시간 전";
    return "마지막 업데이트: " + std::to_string(e / 60) + "분 전";
}

} // namespace korvid
