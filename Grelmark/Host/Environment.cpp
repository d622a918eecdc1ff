/*
 * Builds a child environment from scratch: TERM, an optional COLORTERM, a fixed LANG, and a few
 * variables copied from this process only when they are set.
 */
#include "Grelmark/Host/Environment.h"

#include <cstdlib>

namespace grelmark {

std::vector<std::string> getEnvironmentVariables(std::optional<std::string> termName, bool trueColor) {
    std::vector<std::string> env;
    env.push_back("TERM=" + termName.value_or("xterm-256color"));
    if (trueColor) env.emplace_back("COLORTERM=truecolor");
    env.emplace_back("LANG=en_US.UTF-8");
    for (const char* name : {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

} // namespace grelmark
