#pragma once
// Whether the sidebar shows the wide project list or the narrow rail, and
// how wide the full list is.  Both are saved with the workspace.

#include <algorithm>
#include <array>
#include <cmath>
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
    static constexpr double minWidth = 160;
    static constexpr double maxWidth = 480;
    static constexpr double defaultWidth = 220;
    static constexpr double compactWidth = 48;

    // Kept within minWidth...maxWidth; a width that is not a number gives
    // the default.
    static double clampedWidth(double width) {
        return std::isfinite(width) ? std::clamp(width, minWidth, maxWidth) : defaultWidth;
    }

    SidebarMode mode() const { return mode_; }
    // Calls onChange when the mode changes.
    void setMode(SidebarMode mode) {
        if (mode == mode_) return;
        mode_ = mode;
        if (onChange) onChange();
    }
    void toggle() { setMode(mode_ == SidebarMode::full ? SidebarMode::compact : SidebarMode::full); }

    // The width of the full sidebar, whatever the mode.
    double width() const { return width_; }
    // Clamped; calls onChange when the stored width changes.
    void setWidth(double width) {
        width = clampedWidth(width);
        if (width == width_) return;
        width_ = width;
        if (onChange) onChange();
    }
    // What the window gives the sidebar now.
    double shownWidth() const { return mode_ == SidebarMode::compact ? compactWidth : width_; }

    std::function<void()> onChange;

private:
    SidebarMode mode_ = SidebarMode::full;
    double width_ = defaultWidth;
};

} // namespace korvid
