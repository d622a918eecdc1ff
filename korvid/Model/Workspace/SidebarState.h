#pragma once
// Whether the sidebar shows the wide project list or the narrow rail.

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace korvid {

enum class SidebarMode { full, compact };

constexpr std::array<SidebarMode, 2> allSidebarModes = {SidebarMode::full, SidebarMode::compact};
constexpr std::string_view code(SidebarMode mode) {
    return mode == SidebarMode::full ? "full" : "compact";
}
constexpr std::optional<SidebarMode> sidebarModeFromCode(std::string_view code) {
    if (code == "full") return SidebarMode::full;
    if (code == "compact") return SidebarMode::compact;
    return std::nullopt;
}

class SidebarState {
public:
    SidebarMode mode() const { return mode_; }
    // Calls onChange when the mode changes.
    void setMode(SidebarMode mode) {
        if (mode == mode_) return;
        mode_ = mode;
        if (onChange) onChange();
    }
    void toggle() { setMode(mode_ == SidebarMode::full ? SidebarMode::compact : SidebarMode::full); }

    std::function<void()> onChange;

private:
    SidebarMode mode_ = SidebarMode::full;
};

} // namespace korvid
