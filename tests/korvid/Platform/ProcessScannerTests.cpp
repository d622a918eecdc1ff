/*
 * Tests the process scanner against the running system and against a fake proc tree in a temporary
 * folder. ShellChain forks a shell in its own process group, so the test can build a known
 * parent-child chain and kill all of it with one signal. waitUntil polls for up to ten seconds,
 * because the children start asynchronously. The first test checks parent links, working
 * directories and argument lists of real processes, and that ended or invalid ids read as empty.
 * The second feeds malformed stat, cmdline and cwd entries and checks which ones survive.
 */
#include "korvid/Platform/ProcessScanner.h"

#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korvid;
using korvid::test::TempDir;
using korvid::test::writeFile;

namespace {

// A shell started by the test in its own process group, killed with every
// process below it at the end.
class ShellChain {
public:
    // The child makes itself a process-group leader so that kill(-pid) later reaches every
    // descendant. If exec fails, _exit(127) ends the child without running any more of the test's
    // code.
    explicit ShellChain(const std::string& script) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ShellChain() { stop(); }
    // The group kill reaches the shell and everything below it. The direct kill covers a child
    // that had not yet called setpgid, when no such group exists.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

template <typename Predicate>
bool waitUntil(Predicate ready) {
    // 500 tries at 20 ms each gives up after about 10 s.
    for (int i = 0; i < 500; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string realPath(const std::filesystem::path& path) {
    // canonical resolves symlinks in the temporary path, so the result matches the resolved
    // directory the scanner reports.
    return std::filesystem::canonical(path).string();
}

} // namespace

TEST(ProcessScanner, ShellUnderShellUnderTest) {
    TempDir dir;
    std::filesystem::create_directories(dir / "outer");
    std::filesystem::create_directories(dir / "inner");
    // The trailing ":" keeps each shell from replacing itself with its last
    // command, so the chain really is shell, shell, sleep.
    ShellChain chain("cd '" + (dir / "outer").string() + "' && sh -c \"cd '" + (dir / "inner").string() +
                     "' && sleep 1000; :\"; :");
    ASSERT_GT(chain.pid(), 0);

    ProcessScanner scanner;
    std::vector<ProcInfo> below;
    ASSERT_TRUE(waitUntil([&] {
        // The check expects the shell first and the sleep second, each below the one before it.
        below = ProcessScanner::descendants({chain.pid()}, scanner.snapshot());
        return below.size() == 2 && below[1].comm == "sleep" &&
               scanner.currentDirectory(below[1].pid) == realPath(dir / "inner");
    })) << "process chain did not come up";

    EXPECT_EQ(below[0].comm, "sh");
    EXPECT_EQ(below[0].ppid, chain.pid());
    EXPECT_EQ(below[1].ppid, below[0].pid);

    auto table = scanner.snapshot();
    auto self =
        std::find_if(table.begin(), table.end(), [&](const ProcInfo& p) { return p.pid == chain.pid(); });
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->ppid, ::getpid());

    // The outer shell changed into "outer" before starting its child, so this is its resolved
    // path.
    EXPECT_EQ(scanner.currentDirectory(chain.pid()), canonical(dir / "outer"));
    auto args = scanner.argv(below[1].pid);
    // Three entries: the resolved executable path first, then the program's own argv of "sleep"
    // and "1000".
    ASSERT_EQ(args.size(), 3u);
    EXPECT_TRUE(args[0].ends_with("/sleep")) << args[0];
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
              (std::vector<std::string>{"sleep", "1000"}));

    // The sleeping process's directory is removed under it.
    std::filesystem::remove(dir / "inner");
    // Once its directory is removed, the process's working directory reads as absent.
    EXPECT_EQ(scanner.currentDirectory(below[1].pid), std::nullopt);

    pid_t gone = chain.pid();
    chain.stop();
    EXPECT_EQ(scanner.currentDirectory(gone), std::nullopt);
    EXPECT_TRUE(scanner.argv(gone).empty());
    // 0 and -1 are not process ids and read as absent.
    EXPECT_EQ(scanner.currentDirectory(0), std::nullopt);
    EXPECT_EQ(scanner.currentDirectory(-1), std::nullopt);
}

TEST(ProcessScanner, ToleratesOddAndVanishedEntries) {
    TempDir proc;
    // Each fake stat has the pid, the name in parentheses, the state and then the parent id.
    writeFile(proc / "1" / "stat", "1 (systemd) S 0 1 1 0 -1\n");
    // The name runs to the last ")", so "we ird) (x" is kept whole and the parent is 7.
    writeFile(proc / "42" / "stat", "42 (we ird) (x) S 7 42 42 0\n");
    // The invalid byte in the name comes back as U+FFFD, encoded EF BF BD in UTF-8.
    writeFile(proc / "45" / "stat", "45 (a\xff) R 1 45 45\n");
    // A line with no parenthesised name is dropped from the table.
    writeFile(proc / "44" / "stat", "44 nonsense\n");
    // A pid folder without a stat file is skipped, not treated as an error.
    std::filesystem::create_directories(proc / "43"); // vanished between listing and reading
    // "self" is not numeric, so it is skipped even though it holds a well-formed stat.
    writeFile(proc / "self" / "stat", "9 (self) S 1\n");

    ProcessScanner scanner(proc.path());
    auto table = scanner.snapshot();
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    const std::vector<ProcInfo> expected = {
        {1, 0, "systemd"}, {42, 7, "we ird) (x"}, {45, 1, "a\xEF\xBF\xBD"}};
    EXPECT_EQ(table, expected);

    // The 23 bytes hold NUL-separated arguments with an empty one after "node". The expected list
    // has the exe link target first, drops the empty argument and replaces the invalid byte with
    // U+FFFD.
    writeFile(proc / "42" / "cmdline", std::string("node\0\0/opt/claude\0--x\xff\0", 23));
    std::filesystem::create_symlink("/usr/bin/node", proc / "42" / "exe");
    EXPECT_EQ(scanner.argv(42),
              (std::vector<std::string>{"/usr/bin/node", "node", "/opt/claude", "--x\xEF\xBF\xBD"}));
    writeFile(proc / "45" / "cmdline", "");
    // An empty cmdline gives an empty list even though the process has a stat entry.
    EXPECT_TRUE(scanner.argv(45).empty());
    EXPECT_TRUE(scanner.argv(43).empty());

    std::filesystem::create_symlink("/srv/a b", proc / "42" / "cwd");
    // A cwd link whose target ends in " (deleted)" reads as absent.
    std::filesystem::create_symlink("/gone-korvid-test (deleted)", proc / "45" / "cwd");
    EXPECT_EQ(scanner.currentDirectory(42), "/srv/a b");
    EXPECT_EQ(scanner.currentDirectory(45), std::nullopt);

    // A missing proc root gives an empty snapshot rather than failing.
    EXPECT_TRUE(ProcessScanner(proc / "absent").snapshot().empty());
}
