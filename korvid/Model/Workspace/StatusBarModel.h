#pragma once
// What the status bar shows: the workspace and directory, the number of
// running agents, the keep-awake state and the plan's usage.  Other parts
// of the application publish into it; the view redraws on onChange.

#include "korvid/Model/Agent/ClaudeUsage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvid {

class WorkspaceChrome {
public:
    // The status bar's leading segments: the name when not empty, the path
    // when present and not empty, the directory when not empty and not the
    // path.
    static std::vector<std::string>
    statusSegments(const std::string& name, const std::optional<std::string>& path, const std::string& cwd);
};

class StatusBarModel {
public:
    const std::string& cwd() const { return cwd_; }
    void setCwd(std::string cwd);
    const std::string& workspaceName() const { return workspaceName_; }
    void setWorkspaceName(std::string name);
    const std::optional<std::string>& workspacePath() const { return workspacePath_; }
    void setWorkspacePath(std::optional<std::string> path);
    int claudeCount() const { return claudeCount_; }
    void setClaudeCount(int count);
    bool keepAwake() const { return keepAwake_; }
    void setKeepAwake(bool holding);
    const ClaudeUsage& usage() const { return usage_; }
    const std::optional<UsageDate>& usageUpdatedAt() const { return usageUpdatedAt_; }
    // New figures and the time they arrived.
    void setUsage(ClaudeUsage usage, UsageDate now);

    // "✳ 2" while agents run, else nothing.
    std::optional<std::string> claudeCountText() const;
    // "☕ 깨어있음" while the display is kept awake, else nothing.
    std::optional<std::string> keepAwakeText() const;

    enum class Level { normal, high, critical }; // below 70, from 70, from 90
    struct Chip {
        std::string label; // "세션", "주간", "Fable"
        std::string name;  // "현재 세션", "모든 모델", "Fable"
        double percent = 0;
        double barFraction = 0; // the percentage clamped to 0...100, over 100
        Level level = Level::normal;
        std::string tooltip;
        std::optional<std::string> remaining;
    };
    // One chip per percentage present, in the order above.
    std::vector<Chip> chips(UsageDate now) const;

    std::function<void()> onChange;
    // The "지금 업데이트" button.
    std::function<void()> onRefreshRequested;

private:
    void changed() const;

    std::string cwd_;
    std::string workspaceName_;
    std::optional<std::string> workspacePath_;
    int claudeCount_ = 0;
    bool keepAwake_ = false;
    ClaudeUsage usage_;
    std::optional<UsageDate> usageUpdatedAt_;
};

} // namespace korvid
