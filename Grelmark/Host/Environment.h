#pragma once
// The environment handed to a child started without an explicit one.

#include <optional>
#include <string>
#include <vector>

namespace grelmark {

// "name=value" strings: TERM (termName, "xterm-256color" when none),
// COLORTERM=truecolor when trueColor, LANG=en_US.UTF-8, then LOGNAME, USER,
// DISPLAY, LC_TYPE and HOME copied from this process when they are set.
// Nothing else is inherited: in particular not PATH.
std::vector<std::string> getEnvironmentVariables(std::optional<std::string> termName, bool trueColor);

} // namespace grelmark
