// Control functions that reach past the screen under the headless host:
// the column switch resizes the child's terminal, the checksum report reads
// the screen back only while the host trusts the child, and the output hook
// sees every byte the child wrote.

#include "Grelmark/Host/HeadlessTerminal.h"
#include "Grelmark/Host/PollExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace grelmark;
using namespace std::chrono_literals;

namespace {

struct Session {
    PollExecutor loop;
    bool ended = false;
    HeadlessTerminal host;

    Session() : host(loop, options(), [this](std::optional<int>) { ended = true; }) {}

    static TerminalOptions options() {
        TerminalOptions o;
        o.cols = 80;
        o.rows = 24;
        return o;
    }

    bool run(const std::string& script) {
        std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                        "PATH=/usr/local/bin:/usr/bin:/bin",
                                        "HOME=" + std::filesystem::temp_directory_path().string()};
        if (!host.process().startProcess("/bin/sh", {"-c", script}, env)) return false;
        return loop.runUntil([&] { return ended; }, 10s);
    }
    std::string screen() {
        std::string text;
        for (int r = 0; r < host.terminal().rows; ++r)
            text += host.terminal().screenRowText(r) + "\n";
        return text;
    }
};

// Prints "ab", asks for the checksum of those two cells and prints the
// answer with its escape bytes made visible.
const char* checksumScript = "stty raw -echo; printf 'ab\\033[5;1;1;1;1;2*y'; "
                             "dd bs=1 count=11 2>/dev/null | od -An -c | tr -d ' \\n'; stty sane";

} // namespace

TEST(HeadlessControl, ColumnSwitchResizesTheChildsTerminal) {
    Session s;
    // The status report's answer comes after the switch has been made.
    ASSERT_TRUE(
        s.run("stty raw -echo; printf '\\033[?3h\\033[5n'; dd bs=1 count=4 >/dev/null 2>&1; stty sane; "
              "stty size"));
    EXPECT_EQ(s.host.terminal().cols, 132);
    EXPECT_NE(s.screen().find("24 132"), std::string::npos) << s.screen();
}

TEST(HeadlessControl, ChecksumReadsTheScreenOnlyWhenTrusted) {
    Session trusted;
    trusted.host.trusted = true;
    ASSERT_TRUE(trusted.run(checksumScript));
    EXPECT_NE(trusted.screen().find("P5!~00c3"), std::string::npos) << trusted.screen();

    Session untrusted; // the default
    ASSERT_TRUE(untrusted.run(checksumScript));
    EXPECT_NE(untrusted.screen().find("P5!~0000"), std::string::npos) << untrusted.screen();
}

TEST(HeadlessControl, OutputHookSeesEveryByteInOrder) {
    Session s;
    std::string seen;
    s.host.onOutput = [&](ByteSpan bytes) { seen.append(bytes.begin(), bytes.end()); };
    ASSERT_TRUE(s.run("printf 'one\\033[31mtwo\\n'; printf 'three'"));
    EXPECT_EQ(seen, "one\x1b[31mtwo\r\nthree");
}
