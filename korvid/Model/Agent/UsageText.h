#pragma once
// The texts the status bar shows for usage figures.

#include "korvid/Model/Agent/ClaudeUsage.h"

#include <optional>
#include <string>

namespace korvid {

class UsageText {
public:
    // "현재 세션 · 42% 사용됨 · 2시간 13분 후 재설정"
    static std::string tooltip(const std::string& name, double percent,
                               const std::optional<std::string>& remaining);
    // "마지막 업데이트: 방금", "... 5분 전", "... 2시간 전", or "... 대기 중"
    // before the first figures.
    static std::string updatedLabel(const std::optional<UsageDate>& since, UsageDate now);
    // The percentage truncated to a whole number ("42"); a value that is not
    // finite reads as 0.
    static std::string wholePercent(double percent);
};

} // namespace korvid
