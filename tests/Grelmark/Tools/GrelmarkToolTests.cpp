// The `grelmark` tool run as a program: sizes it cannot honour, and signals
// that end it while it holds the user's terminal in raw mode.

#include "Grelmark/Host/TerminalSize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace grelmark;
using namespace std::chrono_literals;

namespace {

// `run` wraps this path in single quotes for the shell.
const std::string tool = KORVID_BINARY_DIR "/Grelmark/grelmark";

struct Run {
    int status = -1;
    std::string out;
};

// Runs the tool through the shell with stderr merged into stdout and reads until EOF. If `popen`
// fails, `status` stays -1 and `out` stays empty.
Run run(const std::string& arguments) {
    Run result;
    FILE* pipe = ::popen(("'" + tool + "' " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A shell-style status: the exit code, or 128 plus the signal number, so a death by SIGTERM
    // (15) gives 143.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    // The search resumes one character past each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(GrelmarkTool, SizesBeyondTheEngineAreClampedNotFatal) {
    const auto file =
        std::filesystem::path(::testing::TempDir()) / ("grelmark-size-" + std::to_string(::getpid()));
    // The cursor move to 999;999 lands in the bottom-right corner whatever the size, so the '*'
    // ends up on the last row.
    std::ofstream(file) << "hello\r\nworld\x1b[999;999H*";
    struct Case {
        std::string arguments;
        int rows;
    };
    // 2147483647 is the largest `int`, and the twenty-digit value overflows even 64 bits. Each
    // case gives the expected row count: 24 when no `--rows` is passed, otherwise the clamped
    // limit.
    const Case cases[] = {
        {"--cols 2147483647", 24},
        {"--cols 99999999999999999999", 24},
        {"--cols 100000 --rows 100000", TerminalSize::maxRows},
        {"--cols 0 --rows 0", TerminalSize::minRows},
    };
    for (const auto& c : cases) {
        const auto result = run("replay --dump " + c.arguments + " '" + file.string() + "'");
        ASSERT_EQ(result.status, 0) << c.arguments << "\n" << result.out.substr(0, 400);
        // An out-of-range size gives a warning and exit 0, never a fatal error.
        EXPECT_NE(result.out.find("is outside"), std::string::npos) << c.arguments;
        // The screen dump has one line per row; the cursor went to the corner.
        const auto screen = result.out.substr(result.out.find("--- screen ---\n") + 15);
        EXPECT_EQ(count(screen, "\n"), std::size_t(c.rows)) << c.arguments;
        // The "hello\nworld\n" prefix needs at least two rows, so it is checked only then.
        if (c.rows > 1) {
            EXPECT_TRUE(screen.starts_with("hello\nworld\n")) << c.arguments;
        }
    }
    std::filesystem::remove(file);

    // A malformed number, negative or with trailing characters, is a usage error (status 2),
    // unlike an overlarge one, which is clamped.
    EXPECT_EQ(run("replay --cols -3 /dev/null").status, 2);
    EXPECT_EQ(run("replay --cols 12x /dev/null").status, 2);

    // Host mode clamps the same way and still runs the command, whose output appears at the top of
    // the dump.
    const auto host = run("host --cols 100000 --rows 100000 --dump -- printf hi");
    ASSERT_EQ(host.status, 0) << host.out.substr(0, 400);
    EXPECT_NE(host.out.find("--- screen ---\nhi\n"), std::string::npos);

    const auto help = run("--help");
    EXPECT_EQ(help.status, 0);
    // The help text must state both limits.
    EXPECT_NE(help.out.find(std::to_string(TerminalSize::maxCols)), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(std::to_string(TerminalSize::maxRows)), std::string::npos) << help.out;
}

TEST(GrelmarkTool, ASignalThatEndsTheHostRestoresTheUsersTerminal) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int master = -1, slave = -1;
        // A fresh pseudo-terminal starts in canonical mode. `before` keeps its flags for the final
        // comparison.
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(::tcgetattr(slave, &before), 0);
        ASSERT_TRUE(before.c_lflag & ICANON);

        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child starts a new session with the slave as its standard streams. 127 is the exit
        // code if `execl` fails.
        if (pid == 0) {
            ::setsid();
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::execl(tool.c_str(), "grelmark", "host", "--", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the tool has put the terminal in raw mode.
        termios now{};
        // Polls every 10 ms for up to 10 s. The loop also stops if `tcgetattr` fails, and the
        // assertion below then reports it.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline && ::tcgetattr(slave, &now) == 0 &&
               (now.c_lflag & ICANON))
            std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(now.c_lflag & ICANON) << "the tool never made the terminal raw";

        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The tool must still die by the same signal, not exit normally, and must first have put
        // back every flag it changed on the slave.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        ASSERT_EQ(::tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_EQ(now.c_oflag, before.c_oflag);
        ::close(slave);
        ::close(master);
    }
}
