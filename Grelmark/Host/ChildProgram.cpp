/*
 * Decides what a terminal window runs and with what environment: a command name searched on PATH,
 * or the user's login shell, plus a copy of this process's environment adjusted for the terminal.
 * The three functions are independent of each other. loginShell reads the password database first,
 * then falls back to $SHELL, then to /bin/sh.
 */
#include "Grelmark/Host/ChildProgram.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace grelmark {

std::string resolveExecutable(const std::string& name) {
    // An empty name, or one with a slash, is returned unchanged without any search.
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    // With PATH unset, a fixed list of system folders is searched.
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= also visits the entry after the last colon, so "a:" searches "a" and then an empty
    // entry.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        // Only regular files the user may execute match, so a directory of that name is skipped.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

std::vector<std::string> inheritedEnvironment(const std::string& termName) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        // These four are dropped so that TERM and COLORTERM appear once, appended last, and the
        // child reads its size from the pseudo-terminal.
        if (entry.starts_with("TERM=") || entry.starts_with("COLORTERM=") || entry.starts_with("COLUMNS=") ||
            entry.starts_with("LINES="))
            continue;
        env.push_back(std::move(entry));
    }
    env.push_back("TERM=" + termName);
    env.push_back("COLORTERM=truecolor");
    return env;
}

LoginShell loginShell() {
    LoginShell shell;
    // Holds the strings getpwuid_r returns; if the entry does not fit, the call fails and the
    // fallbacks below apply.
    std::vector<char> scratch(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found) {
        if (found->pw_shell && *found->pw_shell) shell.path = found->pw_shell;
        if (found->pw_dir) shell.home = found->pw_dir;
    }
    // An empty or non-executable database shell gives way to an executable $SHELL, else to
    // /bin/sh.
    if (shell.path.empty() || ::access(shell.path.c_str(), X_OK) != 0) {
        const char* env = std::getenv("SHELL");
        shell.path = env && *env && ::access(env, X_OK) == 0 ? env : "/bin/sh";
    }
    if (shell.home.empty()) {
        const char* home = std::getenv("HOME");
        if (home) shell.home = home;
    }
    const size_t slash = shell.path.rfind('/');
    // A leading dash marks a login shell: "/bin/zsh" becomes "-zsh".
    shell.argv0 = "-" + (slash == std::string::npos ? shell.path : shell.path.substr(slash + 1));
    return shell;
}

} // namespace grelmark
