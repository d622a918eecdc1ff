#pragma once
// Keeps the display awake while an agent runs in some pane: one inhibition
// held from the first scan that finds an agent (with the automatic switch
// on) until a scan finds none or the user turns the switch off.

#include "korvid/Model/Settings/SettingsModel.h"
#include "korvid/Model/Settings/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvid {

// The desktop's idle inhibition.  Implementations answer at once (or give
// up after a short timeout) and never throw.
class DisplaySleepInhibitor {
public:
    virtual ~DisplaySleepInhibitor() = default;
    // A cookie for uninhibit, or nothing when the desktop refused.
    virtual std::optional<std::uint32_t> inhibit(const std::string& reason) = 0;
    virtual void uninhibit(std::uint32_t cookie) = 0;
};

class AwakeManager : public KeepAwakeSettings {
public:
    static constexpr std::string_view reason = "korvid: Claude 세션 진행 중";

    AwakeManager(DisplaySleepInhibitor& inhibitor, bool autoEnabled)
        : inhibitor_(inhibitor), autoEnabled_(autoEnabled) {}
    // "awake.auto" under the prefix, true when absent.
    static bool autoEnabledSetting(const UserDefaults& defaults, const std::string& prefix) {
        return defaults.boolValue(prefix + "awake.auto", true);
    }
    // Releases a held inhibition.
    ~AwakeManager() override;
    AwakeManager(const AwakeManager&) = delete;
    AwakeManager& operator=(const AwakeManager&) = delete;

    bool isAutoEnabled() const override { return autoEnabled_; }
    void setAutoEnabled(bool enabled) override { autoEnabled_ = enabled; }
    // Takes or releases the inhibition to match the switch and the count,
    // then calls onStateChanged.
    void reevaluate() override;

    // The number of running agents from the last scan; re-evaluates.
    void setClaudeCount(int count);
    int claudeCount() const { return claudeCount_; }
    bool isHolding() const { return holding_; }
    std::uint32_t assertionID() const { return assertionID_; }

    std::function<void()> onStateChanged;

private:
    DisplaySleepInhibitor& inhibitor_;
    bool autoEnabled_;
    bool holding_ = false;
    std::uint32_t assertionID_ = 0;
    int claudeCount_ = 0;
};

} // namespace korvid
