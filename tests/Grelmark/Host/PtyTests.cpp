/*
 * Tests the low-level pseudo-terminal start-up (forkAndExec and setWinSize) and
 * getEnvironmentVariables. runOnPty starts a program, reads its terminal output until hangup, then
 * waits for it and closes the master descriptor. Tests check what the child inherits (descriptors,
 * signal state, directory, window size) and how start fails for bad names and embedded NUL bytes.
 */
#include "Grelmark/Host/Environment.h"
#include "Grelmark/Host/Pty.h"

#include "Grelmark/Host/PtyTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>

using namespace grelmark;
using namespace grelmark::testing;

namespace {

struct Started {
    std::string output;
    int status = -1;
};

// On a failed start returns empty output and status -1.
Started runOnPty(const std::vector<std::string>& argv, const winsize& size = {24, 80, 0, 0}) {
    auto child = PseudoTerminalHelpers::forkAndExec(argv[0], argv, {"LANG=C"}, std::nullopt, size);
    if (!child) return {};
    Started result;
    // Reads to hangup before waiting, so the program can finish writing into the terminal.
    result.output = readUntilHangup(child->masterFd);
    ::waitpid(child->pid, &result.status, 0);
    ::close(child->masterFd);
    return result;
}

} // namespace

TEST(PseudoTerminalHelpers, ChildGetsNoStrayDescriptorsAndDefaultSignals) {
    // A descriptor this process forgot to mark close-on-exec, an ignored
    // SIGPIPE and a blocked signal: none of them may reach the program.
    int leaky[2];
    // A pipe without close-on-exec, which must not reach the child.
    ASSERT_EQ(::pipe(leaky), 0);
    struct sigaction ignore {};
    struct sigaction previousPipe {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t usr1;
    sigset_t previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    // `ls` lists its own directory descriptor as 3.
    const auto fds = runOnPty({"/bin/ls", "-1", "/proc/self/fd"});
    // The ignored and blocked masks of the child must both be all zero.
    const auto status = runOnPty({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});

    // Restoring the old mask also captures the current one, to check the caller's mask survived
    // the starts.
    sigset_t nowBlocked;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, &nowBlocked);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::close(leaky[0]);
    ::close(leaky[1]);

    // Only the terminal's 0, 1 and 2 plus the descriptor `ls` opens itself.
    EXPECT_EQ(words(fds.output), (std::multiset<std::string>{"0", "1", "2", "3"})) << fds.output;
    EXPECT_EQ(words(status.output),
              (std::multiset<std::string>{"SigBlk:", "0000000000000000", "SigIgn:", "0000000000000000"}))
        << status.output;
    EXPECT_TRUE(sigismember(&nowBlocked, SIGUSR1)) << "the caller's signal mask is restored";
}

TEST(PseudoTerminalHelpers, MasterIsCloseOnExecAndNonBlockingAndCarriesPixelSizes) {
    // Rows, columns, then pixel width and height.
    const winsize initial{30, 100, 800, 600};
    auto child = PseudoTerminalHelpers::forkAndExec("/bin/sleep", {"sleep", "5"}, {}, std::nullopt, initial);
    ASSERT_TRUE(child);
    EXPECT_TRUE(::fcntl(child->masterFd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(child->masterFd, F_GETFL) & O_NONBLOCK);

    auto same = [](const winsize& a, const winsize& b) {
        return a.ws_row == b.ws_row && a.ws_col == b.ws_col && a.ws_xpixel == b.ws_xpixel &&
               a.ws_ypixel == b.ws_ypixel;
    };
    winsize seen{};
    ASSERT_EQ(::ioctl(child->masterFd, TIOCGWINSZ, &seen), 0);
    EXPECT_TRUE(same(seen, initial));
    const winsize resized{50, 132, 1320, 1000};
    ASSERT_TRUE(PseudoTerminalHelpers::setWinSize(child->masterFd, resized));
    ASSERT_EQ(::ioctl(child->masterFd, TIOCGWINSZ, &seen), 0);
    EXPECT_TRUE(same(seen, resized));
    // An invalid descriptor makes setWinSize report failure.
    EXPECT_FALSE(PseudoTerminalHelpers::setWinSize(-1, resized));

    ::kill(child->pid, SIGKILL);
    ::waitpid(child->pid, nullptr, 0);
    ::close(child->masterFd);
}

TEST(PseudoTerminalHelpers, ExecFailureExitsWith127AndNulBytesStartNothing) {
    // No PATH search: a bare name is not found.
    const auto bare = runOnPty({"sh", "-c", "exit 0"});
    // 32512 is exit code 127 in the wait status word (127 × 256).
    EXPECT_EQ(bare.status, 32512);

    // 11 bytes: "/bin/echo", a NUL, then "x"; neither start may fork anything.
    const std::string withNul("/bin/echo\0x", 11);
    EXPECT_FALSE(PseudoTerminalHelpers::forkAndExec(withNul, {"echo"}, {}, std::nullopt, {}));
    EXPECT_FALSE(PseudoTerminalHelpers::forkAndExec("/bin/echo", {"echo", std::string("a\0b", 3)}, {},
                                                    std::nullopt, {}));
}

TEST(PseudoTerminalHelpers, ChildStartsInTheGivenDirectoryOrStaysWhereItWas) {
    // Returns the child's physical working directory with the terminal's "\r\n", or "<not
    // started>".
    auto pwdIn = [](std::optional<std::string> dir) {
        auto child =
            PseudoTerminalHelpers::forkAndExec("/bin/sh", {"sh", "-c", "pwd -P"}, {}, dir, {24, 80, 0, 0});
        if (!child) return std::string("<not started>");
        auto out = readUntilHangup(child->masterFd);
        ::waitpid(child->pid, nullptr, 0);
        ::close(child->masterFd);
        return out;
    };
    EXPECT_EQ(pwdIn("/usr"), "/usr\r\n");
    char here[4096];
    ASSERT_TRUE(::getcwd(here, sizeof here));
    char real[4096];
    // `pwd -P` resolves symbolic links, so the expected directory is resolved the same way.
    ASSERT_TRUE(::realpath(here, real));
    // An unusable directory does not stop the start; the child keeps the parent's directory.
    EXPECT_EQ(pwdIn("/no/such/directory"), std::string(real) + "\r\n");
}

TEST(Environment, ListsTerminalVariablesThenOnlyTheWhitelistedOnes) {
    ::setenv("LOGNAME", "kim", 1);
    ::setenv("USER", "kim", 1);
    ::unsetenv("DISPLAY");
    ::setenv("LC_TYPE", "ko_KR.UTF-8", 1);
    ::setenv("HOME", "/home/kim", 1);
    ::setenv("PATH", "/usr/bin", 1);
    ::setenv("SHELL", "/bin/sh", 1);

    struct Case {
        std::optional<std::string> term;
        bool trueColor;
        std::vector<std::string> head;
    };
    // No terminal name means "xterm-256color"; COLORTERM comes only with true colour, and LANG is
    // "en_US.UTF-8" either way.
    const Case cases[] = {
        {std::nullopt, true, {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=en_US.UTF-8"}},
        {"vt100", false, {"TERM=vt100", "LANG=en_US.UTF-8"}},
    };
    // Of the variables set above, only these four are passed on, in this order; PATH and SHELL are
    // not.
    const std::vector<std::string> inherited = {"LOGNAME=kim", "USER=kim", "LC_TYPE=ko_KR.UTF-8",
                                                "HOME=/home/kim"};
    for (const auto& c : cases) {
        auto expected = c.head;
        expected.insert(expected.end(), inherited.begin(), inherited.end());
        EXPECT_EQ(getEnvironmentVariables(c.term, c.trueColor), expected);
    }
}
