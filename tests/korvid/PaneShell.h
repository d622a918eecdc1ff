#pragma once
// A pane's shell for tests: `sh -c script` in its own process group, with
// extra environment, killed with everything below it when the pane goes.

#include "korvid/Model/Workspace/PaneLeaf.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace korvid::test {

class PaneShell : public PaneSession {
public:
    PaneShell(const std::string& script, const std::map<std::string, std::string>& environment) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            for (const auto& [key, value] : environment)
                ::setenv(key.c_str(), value.c_str(), 1);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~PaneShell() override { terminate(); }
    void terminate() override {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::int32_t shellPid() const override { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace korvid::test
