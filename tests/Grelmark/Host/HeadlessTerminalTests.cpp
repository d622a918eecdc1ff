// Real programs on a real pseudo-terminal under the headless terminal.

#include "Grelmark/Host/HeadlessTerminal.h"
#include "Grelmark/Host/PollExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace grelmark;
using namespace std::chrono_literals;

namespace {

// A fixed environment for the child: a known terminal type, a UTF-8 locale, a system PATH, and
// HOME set to the system temp directory.
std::vector<std::string> testEnvironment() {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin",
            "HOME=" + std::filesystem::temp_directory_path().string()};
}

// host is declared last, so loop, status and ended are built before it and destroyed after it. The
// exit callback writes status and ended through this.
struct Session {
    PollExecutor loop;
    std::optional<int> status;
    bool ended = false;
    HeadlessTerminal host;

    explicit Session(int cols = 80, int rows = 24)
        : host(loop, options(cols, rows), [this](std::optional<int> s) {
              status = s;
              ended = true;
          }) {}

    static TerminalOptions options(int cols, int rows) {
        TerminalOptions o;
        o.cols = cols;
        o.rows = rows;
        return o;
    }

    bool start(const std::string& program, const std::vector<std::string>& args) {
        return host.process().startProcess(program, args, testEnvironment());
    }
    // Joins all visible rows with newlines, so a search covers the whole screen but not
    // scrollback.
    std::string screen() {
        std::string text;
        for (int r = 0; r < host.terminal().rows; ++r)
            text += host.terminal().screenRowText(r) + "\n";
        return text;
    }
    // Runs the loop until needle appears anywhere on screen. It returns false if the timeout
    // passes first.
    bool waitForText(const std::string& needle, std::chrono::milliseconds timeout = 10s) {
        return loop.runUntil([&] { return screen().find(needle) != std::string::npos; }, timeout);
    }
    bool waitForExit(std::chrono::milliseconds timeout = 10s) {
        return loop.runUntil([&] { return ended; }, timeout);
    }
};

// Checks that the path is executable, so tests can skip when a program is not installed.
bool have(const char* path) {
    return ::access(path, X_OK) == 0;
}

} // namespace

TEST(HeadlessTerminal, OutputReachesTheScreenAndExitStatusIsReported) {
    Session s;
    // The script writes "\r\n" itself and exits with status 3, which the test then reads back.
    ASSERT_TRUE(s.start("/bin/sh", {"-c", "printf 'hello\\r\\nworld'; exit 3"}));
    ASSERT_TRUE(s.waitForExit());
    EXPECT_EQ(s.host.terminal().screenRowText(0), "hello");
    EXPECT_EQ(s.host.terminal().screenRowText(1), "world");
    ASSERT_TRUE(s.status && WIFEXITED(*s.status));
    EXPECT_EQ(WEXITSTATUS(*s.status), 3);
}

TEST(HeadlessTerminal, DeviceQueriesAreAnswered) {
    // The shell asks for the cursor position, device attributes and the text
    // area size, reads the raw answers and prints them back escaped.
    Session s(100, 30);
    // Raw mode with no echo hands the answers to dd unchanged and keeps them off the screen. Each
    // dd reads exactly as many bytes as its expected answer has; ESC[1;3R, for example, is 6
    // bytes. od -c shows ESC as "033" so the text can be searched. The answers go to the file
    // named by $1.
    const char* script =
        "stty raw -echo; printf 'ab\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -c | tr -d ' \\n' > "
        "\"$1\";"
        "printf '\\033[18t'; dd bs=1 count=11 2>/dev/null | od -An -c | tr -d ' \\n' >> \"$1\";"
        "printf '\\033[c'; dd bs=1 count=26 2>/dev/null | od -An -c | tr -d ' \\n' >> \"$1\"; stty sane";
    auto out = std::filesystem::temp_directory_path() / ("grelmark-queries-" + std::to_string(::getpid()));
    // "sh" becomes $0 and the output path becomes $1 in the script.
    ASSERT_TRUE(s.start("/bin/sh", {"-c", script, "sh", out.string()}));
    ASSERT_TRUE(s.waitForExit());
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is removed before the checks, so a failing check does not leave it behind.
    std::filesystem::remove(out);
    // After "ab" the cursor is at row 1, column 3, counted from 1, which is what the position
    // report must say.
    EXPECT_NE(text.find("033[1;3R"), std::string::npos) << text;
    EXPECT_NE(text.find("033[8;30;100t"), std::string::npos) << text;
    EXPECT_NE(text.find("033[?65;4;1;2;6;21;22;17;28c"), std::string::npos) << text;
}

TEST(HeadlessTerminal, ResizeReachesTheChild) {
    Session s(80, 24);
    ASSERT_TRUE(s.start(
        "/bin/sh",
        {"-c", "stty size; trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.05; done"}));
    ASSERT_TRUE(s.waitForText("ready"));
    EXPECT_NE(s.screen().find("24 80"), std::string::npos) << s.screen();
    // The new size must reach the child as a window change. The child's WINCH trap prints it and
    // exits, which ends the wait.
    s.host.resize(100, 30);
    ASSERT_TRUE(s.waitForExit());
    EXPECT_NE(s.screen().find("30 100"), std::string::npos) << s.screen();
}

// With no window to fight over, the child may set the size itself: CSI 8 t,
// and the number of rows with CSI Ps t (24 and more) or CSI Ps * |.
TEST(HeadlessTerminal, TheChildMayResizeIt) {
    struct Case {
        const char* request;
        const char* size; // as stty prints it afterwards
    };
    const Case cases[] = {
        {"\\033[8;30;100t", "30 100"},
        {"\\033[8;0;90t", "24 90"}, // 0 keeps the rows
        {"\\033[40t", "40 80"},
        {"\\033[12*|", "12 80"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh 80x24 session, so the kept values (rows 24, columns 80) are
        // known.
        Session s(80, 24);
        // The sleep gives the request time to take effect before stty reads the size.
        const std::string script = std::string("printf '") + c.request + "'; sleep 0.2; stty size";
        ASSERT_TRUE(s.start("/bin/sh", {"-c", script}));
        ASSERT_TRUE(s.waitForExit()) << c.request;
        EXPECT_NE(s.screen().find(c.size), std::string::npos) << c.request << "\n" << s.screen();
    }
}

TEST(HeadlessTerminal, VimEditsAndWritesAFile) {
    if (!have("/usr/bin/vim")) GTEST_SKIP() << "vim is not installed";
    auto file =
        std::filesystem::temp_directory_path() / ("grelmark-vim-" + std::to_string(::getpid()) + ".txt");
    { std::ofstream(file) << "first line\n"; }
    Session s;
    // No vimrc, no viminfo, nocompatible mode and no swap file keep the run independent of local
    // settings.
    ASSERT_TRUE(s.start("/usr/bin/vim", {"-u", "NONE", "-i", "NONE", "-N", "-n", file.string()}));
    ASSERT_TRUE(s.waitForText("first line")) << s.screen();
    // "O" opens a line above the cursor, the text is typed into it, and ESC leaves insert mode.
    // That is why the added line comes first in the file.
    s.host.send("Oadded by vim\x1b");
    ASSERT_TRUE(s.waitForText("added by vim")) << s.screen();
    s.host.send(":wq\r");
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    EXPECT_EQ(text, "added by vim\nfirst line\n");
    ASSERT_TRUE(s.status && WIFEXITED(*s.status));
    EXPECT_EQ(WEXITSTATUS(*s.status), 0);
}

TEST(HeadlessTerminal, TmuxStartsAndExits) {
    if (!have("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
    Session s;
    // A socket name with the pid gives this run its own tmux server. -f /dev/null gives it an
    // empty configuration.
    std::string socket = "grelmark-test-" + std::to_string(::getpid());
    ASSERT_TRUE(s.start("/usr/bin/tmux", {"-L", socket, "-f", "/dev/null", "new-session",
                                          "printf 'inside tmux\\n'; sleep 1"}));
    ASSERT_TRUE(s.waitForText("inside tmux")) << s.screen();
    // The longer timeout allows for the command's one-second sleep plus tmux shutting down.
    ASSERT_TRUE(s.waitForExit(15s)) << s.screen();
    ASSERT_TRUE(s.status && WIFEXITED(*s.status));
    EXPECT_EQ(WEXITSTATUS(*s.status), 0);
}
