#pragma once
// Starting a program on a new pseudo-terminal, and sizing that terminal.

#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <vector>

namespace grelmark {

struct PtyChild {
    pid_t pid = 0;
    int masterFd = -1; // close-on-exec and non-blocking; the caller owns it
};

struct PseudoTerminalHelpers {
    // Starts `executable` (a path: there is no PATH search) with `args` as its
    // whole argv (argv[0] included) and `env` as its whole environment, on a
    // new pseudo-terminal of `windowSize`, in `currentDirectory` when given
    // (failing to enter it is not fatal).  The child starts with default
    // signal dispositions, no blocked signals and no descriptor above 2, and
    // exits with 127 when the program cannot be executed.
    // Returns none when the pseudo-terminal or the process cannot be made,
    // or when a string holds a NUL byte.
    static std::optional<PtyChild> forkAndExec(const std::string& executable,
                                               const std::vector<std::string>& args,
                                               const std::vector<std::string>& env,
                                               const std::optional<std::string>& currentDirectory,
                                               const winsize& windowSize);

    // Rows, columns and pixel sizes; the kernel then signals the child with
    // SIGWINCH.  Returns false when the ioctl fails.
    static bool setWinSize(int masterFd, const winsize& windowSize);
};

} // namespace grelmark
