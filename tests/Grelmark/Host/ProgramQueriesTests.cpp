// Real programs that use string commands and terminal queries, on a real
// pseudo-terminal under the headless terminal.

#include "Grelmark/Host/HeadlessTerminal.h"
#include "Grelmark/Host/PollExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace grelmark;
using namespace std::chrono_literals;

namespace {

// Runs one program under a HeadlessTerminal on its own poll loop; `ended` turns true when the
// process ends.
struct Session {
    PollExecutor loop;
    bool ended = false;
    HeadlessTerminal host;

    Session() : host(loop, TerminalOptions{}, [this](std::optional<int>) { ended = true; }) {}

    bool start(const std::string& program, const std::vector<std::string>& args) {
        // A fixed, small environment, with HOME in the temporary directory so programs find no
        // user configuration.
        const std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                              "HOME=" + std::filesystem::temp_directory_path().string()};
        return host.process().startProcess(program, args, env);
    }
    // All screen rows, each ended with "\n", so tests can search the whole screen.
    std::string screen() {
        std::string text;
        for (int r = 0; r < host.terminal().rows; ++r)
            text += host.terminal().screenRowText(r) + "\n";
        return text;
    }
    bool waitForText(const std::string& needle) {
        // Re-reads the whole screen after every executor step until the text appears or 10 s pass.
        return loop.runUntil([&] { return screen().find(needle) != std::string::npos; }, 10s);
    }
    bool waitForExit() {
        return loop.runUntil([&] { return ended; }, 10s);
    }
    // Empty when the cell is absent, has no link, or the link has no target.
    std::string linkAt(int col, int row) {
        const CharData* cell = host.terminal().getCharData(col, row);
        const TinyAtomCode link = cell ? host.terminal().linkOf(*cell) : 0;
        return link ? std::string(host.terminal().hyperlinkTarget(link).value_or("")) : "";
    }
};

std::filesystem::path scratch(const std::string& name) {
    // Anything already at the path is removed so each test starts with nothing there.
    auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    return path;
}

} // namespace

TEST(ProgramQueries, LsHyperlinksMarkTheNamesAndLeaveNoResidue) {
    const auto dir = scratch("grelmark-links");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "alpha") << "a";
    std::ofstream(dir / "beta.txt") << "b";

    Session s;
    ASSERT_TRUE(s.start("/bin/ls", {"--hyperlink=always", "-C", dir.string()}));
    ASSERT_TRUE(s.waitForExit());
    EXPECT_EQ(s.host.terminal().screenRowText(0), "alpha  beta.txt") << s.screen();

    // The array is zeroed and one byte is kept back, so the name stays terminated even if
    // gethostname truncates it.
    char host[HOST_NAME_MAX + 1] = {};
    ::gethostname(host, sizeof host - 1);
    // The expected targets keep the ';' ahead of the file URL, and the URL is built from the host
    // name and the directory.
    const std::string base = std::string(";file://") + host + dir.string() + "/";
    std::string mask;
    for (int col = 0; col < 16; ++col)
        mask += s.linkAt(col, 0).empty() ? '.' : 'L';
    EXPECT_EQ(mask, "LLLLL..LLLLLLLL.");
    EXPECT_EQ(s.linkAt(0, 0), base + "alpha");
    EXPECT_EQ(s.linkAt(14, 0), base + "beta.txt");
    std::filesystem::remove_all(dir);
}

TEST(ProgramQueries, NeovimLearnsTheBackgroundColour) {
    if (::access("/usr/bin/nvim", X_OK) != 0) GTEST_SKIP() << "neovim is not installed";
    // Neovim asks for the background colour at start-up (OSC 11) and sets
    // 'background' from the answer: a white one makes it "light".
    const auto out = scratch("grelmark-nvim-background");
    Session s;
    // White in all three 16-bit channels, the answer to the colour query.
    s.host.terminal().backgroundColor = Color(0xffff, 0xffff, 0xffff);
    ASSERT_TRUE(s.start("/usr/bin/nvim", {"--clean", "-n", "-i", "NONE"}));
    ASSERT_TRUE(s.waitForText("~")) << s.screen();
    // Only pumps the loop for 300 ms, so the query and its answer are handled before any input is
    // typed.
    s.loop.runUntil([] { return false; }, 300ms);
    // Writes the option's value to a file, then quits without saving.
    s.host.send(":call writefile([&background], '" + out.string() + "')\r:qa!\r");
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    std::ifstream in(out);
    std::string value;
    std::getline(in, value);
    std::filesystem::remove(out);
    EXPECT_EQ(value, "light");
}
