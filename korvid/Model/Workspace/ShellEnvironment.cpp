/*
 * Builds what each pane's shell starts with. build copies the inherited "KEY=VALUE" entries, drops
 * the terminal-size and trace variables, appends fixed TERM and COLORTERM, and keeps or picks
 * LANG. forThisProcess feeds build the process's own environment and the locale check against the
 * C library. startDirectory picks the first candidate folder that exists on disk.
 */
#include "korvid/Model/Workspace/ShellEnvironment.h"

#include "korvid/Model/Workspace/WorkingDirectory.h"

#include <array>
#include <clocale>
#include <filesystem>
#include <locale.h>
#include <system_error>

// The POSIX process environment, a null-terminated array of "KEY=VALUE" strings read by
// forThisProcess.
extern char** environ;

namespace korvid {

namespace {

// The text before the first '=', e.g. "A=b=c" gives "A"; an entry without '=' comes back whole,
// which build uses to spot malformed entries.
std::string_view keyOf(std::string_view entry) {
    auto eq = entry.find('=');
    return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool isDirectory(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

} // namespace

std::vector<std::string> ShellEnvironment::build(const std::vector<std::string>& inherited,
                                                 const std::function<bool(std::string_view)>& localeExists) {
    static constexpr std::array<std::string_view, 6> dropped = {
        "TERM", "COLORTERM", "COLUMNS", "LINES", "KORVID_PTY_TRACE", "KORVID_IME_TRACE"};
    std::vector<std::string> out;
    std::optional<std::string> lang;
    for (const auto& entry : inherited) {
        auto key = keyOf(entry);
        // Skips entries with an empty key ("=x") or no '=' at all ("FOO").
        if (key.empty() || key.size() == entry.size()) continue;
        bool drop = false;
        for (auto name : dropped)
            drop = drop || key == name;
        if (drop) continue;
        if (key == "LANG") {
            // "LANG=" is 5 characters, so only a LANG with a value is kept, and a later one
            // replaces an earlier one. An empty "LANG=" falls through to the locale choice below.
            if (entry.size() > 5) lang = entry;
            continue;
        }
        out.push_back(entry);
    }
    // TERM and COLORTERM were dropped above, so each appears exactly once, with these values.
    out.push_back("TERM=xterm-256color");
    out.push_back("COLORTERM=truecolor");
    if (!lang) {
        // A null localeExists counts as "not present" and gives the fallback locale.
        auto locale = localeExists && localeExists(preferredLocale) ? preferredLocale : fallbackLocale;
        lang = "LANG=" + std::string(locale);
    }
    out.push_back(*lang);
    return out;
}

std::vector<std::string> ShellEnvironment::forThisProcess() {
    std::vector<std::string> inherited;
    for (char** entry = environ; entry && *entry; ++entry)
        inherited.emplace_back(*entry);
    return build(inherited, systemHasLocale);
}

bool ShellEnvironment::systemHasLocale(std::string_view name) {
    const std::string text(name);
    // newlocale gives a null locale_t on failure; a loaded locale is freed at once because only
    // its existence matters here.
    locale_t locale = ::newlocale(LC_ALL_MASK, text.c_str(), locale_t(nullptr));
    if (locale == locale_t(nullptr)) return false;
    ::freelocale(locale);
    return true;
}

std::string ShellEnvironment::startDirectory(const std::optional<std::string>& requested,
                                             std::string_view configured, const std::string& home) {
    if (requested && isDirectory(*requested)) return *requested;
    if (auto expanded = WorkingDirectory::expand(configured, home); expanded && isDirectory(*expanded))
        return *expanded;
    return home;
}

} // namespace korvid
