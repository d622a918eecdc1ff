/*
 * Derives the status-bar texts and usage chips. Each setter stores a value and calls onChange only
 * when it differs; setUsage always notifies. Chips are computed from the stored usage each time
 * chips is called.
 */
#include "korvid/Model/Workspace/StatusBarModel.h"

#include "korvid/Model/Agent/ClaudeUsageParser.h"
#include "korvid/Model/Agent/UsageText.h"

#include <algorithm>
#include <cmath>

namespace korvid {

// Example: name "proj", path "/a", cwd "/a" gives ["proj", "/a"]; with cwd "/b" all three segments
// appear.
std::vector<std::string> WorkspaceChrome::statusSegments(const std::string& name,
                                                         const std::optional<std::string>& path,
                                                         const std::string& cwd) {
    std::vector<std::string> segments;
    if (!name.empty()) segments.push_back(name);
    bool hasPath = path && !path->empty();
    if (hasPath) segments.push_back(*path);
    if (!cwd.empty() && !(hasPath && cwd == *path)) segments.push_back(cwd);
    return segments;
}

void StatusBarModel::changed() const {
    if (onChange) onChange();
}

void StatusBarModel::setCwd(std::string cwd) {
    if (cwd == cwd_) return;
    cwd_ = std::move(cwd);
    changed();
}

void StatusBarModel::setWorkspaceName(std::string name) {
    if (name == workspaceName_) return;
    workspaceName_ = std::move(name);
    changed();
}

void StatusBarModel::setWorkspacePath(std::optional<std::string> path) {
    if (path == workspacePath_) return;
    workspacePath_ = std::move(path);
    changed();
}

void StatusBarModel::setClaudeCount(int count) {
    if (count == claudeCount_) return;
    claudeCount_ = count;
    changed();
}

void StatusBarModel::setKeepAwake(bool holding) {
    if (holding == keepAwake_) return;
    keepAwake_ = holding;
    changed();
}

// Always notifies, even for equal figures, since the arrival time changes.
void StatusBarModel::setUsage(ClaudeUsage usage, UsageDate now) {
    usage_ = std::move(usage);
    usageUpdatedAt_ = now;
    changed();
}

std::optional<std::string> StatusBarModel::claudeCountText() const {
    // Zero or negative counts give no text.
    if (claudeCount_ < 1) return std::nullopt;
    return "✳ " + std::to_string(claudeCount_);
}

std::optional<std::string> StatusBarModel::keepAwakeText() const {
    if (!keepAwake_) return std::nullopt;
    return "☕ 깨어있음";
}

std::vector<StatusBarModel::Chip> StatusBarModel::chips(UsageDate now) const {
    std::vector<Chip> chips;
    auto add = [&](const char* label, const char* name, const std::optional<double>& percent,
                   const std::optional<UsageDate>& resetsAt) {
        // A missing percentage adds no chip, so there can be zero to three chips.
        if (!percent) return;
        Chip chip{label, name, *percent};
        // A non-finite percentage counts as 0 for the bar and level, while chip.percent and the
        // tooltip keep the raw value.
        double p = std::isfinite(*percent) ? *percent : 0;
        // 130 gives a full bar of 1.0; 70 makes the level high and 95 makes it critical.
        chip.barFraction = std::clamp(p, 0.0, 100.0) / 100;
        chip.level = p >= 90 ? Level::critical : p >= 70 ? Level::high : Level::normal;
        // The remaining-time label exists only when the reset time is known.
        if (resetsAt) chip.remaining = ClaudeUsageParser::remainingLabel(*resetsAt, now);
        chip.tooltip = UsageText::tooltip(name, *percent, chip.remaining);
        chips.push_back(std::move(chip));
    };
    add("세션", "현재 세션", usage_.fiveHourPercent, usage_.fiveHourResetsAt);
    add("주간", "모든 모델", usage_.weeklyPercent, usage_.weeklyResetsAt);
    add("Fable", "Fable", usage_.fableWeeklyPercent, usage_.fableWeeklyResetsAt);
    return chips;
}

} // namespace korvid
