#pragma once
// Choosing what a terminal window runs: a command found on PATH, or the
// user's login shell, and the environment it inherits.

#include <string>
#include <vector>

namespace grelmark {

// `name` as given when it contains a slash, else the first executable file
// of that name on PATH; unchanged when none is found (starting it then
// fails with status 127, as a shell reports it).
std::string resolveExecutable(const std::string& name);

// This process's environment with TERM=`termName` and COLORTERM=truecolor,
// without COLUMNS and LINES (the pseudo-terminal has the size).
std::vector<std::string> inheritedEnvironment(const std::string& termName);

struct LoginShell {
    std::string path;  // the shell to execute
    std::string argv0; // "-" + its base name: the shell starts as a login shell
    std::string home;  // the user's home folder (may be empty)
};

// The user's shell from the password database, else $SHELL, else /bin/sh.
LoginShell loginShell();

} // namespace grelmark
