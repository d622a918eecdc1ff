#pragma once
// Recognising the coding agent in the process table: by its command name,
// or as a script run by a JavaScript runtime whose arguments name it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class ClaudeProcess {
public:
    // The agent's own command names.  "claude.exe" is what the kernel
    // reports when the agent is started through its package's binary path.
    static bool isAgentName(std::string_view comm);
    // Runtimes that may be running the agent as a script.
    static bool isRuntimeName(std::string_view comm);
    // An argument (the executable's path included) equal to "claude" or
    // ending in "/claude" or "/claude.js".
    static bool namesAgent(const std::vector<std::string>& argv);

    // `argvOf` is asked only for runtimes, so a scan reads the arguments of
    // few processes.
    static bool matches(std::string_view comm, const std::function<std::vector<std::string>()>& argvOf) {
        if (isAgentName(comm)) return true;
        return isRuntimeName(comm) && argvOf && namesAgent(argvOf());
    }
};

} // namespace korvid
