#pragma once
// What every pane's shell starts with: its environment and its folder.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class ShellEnvironment final {
public:
    static constexpr std::string_view preferredLocale = "ko_KR.UTF-8";
    static constexpr std::string_view fallbackLocale = "C.UTF-8";

    // The inherited "KEY=VALUE" entries with TERM=xterm-256color and
    // COLORTERM=truecolor; LANG is kept when set, else the preferred locale
    // when `localeExists` says the system has it, else the fallback.  The
    // terminal size variables and the application's byte-trace switches are
    // not passed on (the traces hold every keystroke).
    static std::vector<std::string> build(const std::vector<std::string>& inherited,
                                          const std::function<bool(std::string_view)>& localeExists);
    // This process's environment, built as above against the system's locales.
    static std::vector<std::string> forThisProcess();
    // Whether the C library can load the locale.
    static bool systemHasLocale(std::string_view name);

    // The first existing folder of: the requested one, the configured start
    // folder ("~", "~/src", an absolute path), the home folder.
    static std::string startDirectory(const std::optional<std::string>& requested,
                                      std::string_view configured, const std::string& home);
};

} // namespace korvid
