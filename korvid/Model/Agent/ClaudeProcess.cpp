/*
 * Name tests used by ClaudeProcess::matches: exact command names for the agent and for the
 * runtimes, and an argument test that accepts the agent's bare name or a path ending in it.
 */
#include "korvid/Model/Agent/ClaudeProcess.h"

namespace korvid {

bool ClaudeProcess::isAgentName(std::string_view comm) {
    return comm == "claude" || comm == "claude.exe";
}

bool ClaudeProcess::isRuntimeName(std::string_view comm) {
    return comm == "node" || comm == "bun" || comm == "deno";
}

bool ClaudeProcess::namesAgent(const std::vector<std::string>& argv) {
    // For example, {"node", "/opt/x/cli/claude.js"} matches through the suffix test, while an
    // argument such as "claude-code" does not.
    for (std::string_view arg : argv)
        if (arg == "claude" || arg.ends_with("/claude") || arg.ends_with("/claude.js")) return true;
    return false;
}

} // namespace korvid
