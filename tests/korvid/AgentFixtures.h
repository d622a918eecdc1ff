#pragma once
// The captured agent payloads kept beside the repository, and running a
// command under /bin/sh the way the agent runs its hooks.

#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace korvid::test {

inline std::filesystem::path agentFixture(const std::string& name) {
    return std::filesystem::path(KORVID_SOURCE_DIR) / "tests" / "data" / "agent" / name;
}

inline std::string readAgentFixture(const std::string& name) {
    auto path = agentFixture(name);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    return readFile(path);
}

// Runs `/bin/sh -c command` with the file `input` (or nothing) on standard
// input and the given variables added to the environment; returns the exit
// status, or -1 when it did not exit normally.
inline int runShell(const std::string& command, const std::filesystem::path& input,
                    const std::map<std::string, std::string>& environment) {
    pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [key, value] : environment)
            ::setenv(key.c_str(), value.c_str(), 1);
        int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        if (in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace korvid::test
