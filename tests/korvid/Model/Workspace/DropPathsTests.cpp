/*
 * Tests how dropped items become shell input. quote wraps one path so bash reads it as a single
 * word: plain runs go in single quotes, and control bytes, non-UTF-8 bytes and C1 controls go in
 * $'...' escapes. text joins text and file items. A real bash on a pseudo-terminal then confirms
 * that awkward file names arrive exactly. PtyShell starts that shell, sends bytes to it and reads
 * its output until a marker appears.
 */
#include "korvid/Model/Workspace/DropPaths.h"

#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvid;
using korvid::test::TempDir;

namespace {

using Item = DropPaths::Item;

// "it's" becomes 'it'\''s': close the quote, add an escaped quote, then reopen. A lone quote needs
// no surrounding quotes. An empty path becomes '' so it is still one word. Valid UTF-8,
// precomposed or decomposed, stays byte for byte inside plain single quotes.
TEST(DropPaths, QuotesEachPathAsOneWord) {
    struct Case {
        std::string path;
        std::string typed;
    } cases[] = {
        {"/tmp/my file (1).txt", "'/tmp/my file (1).txt'"},
        {"it's", "'it'\\''s'"},
        {"'", "\\'"},
        {"a\\b", "'a\\b'"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\r\x1b[201~", "$'\\r\\x1b''[201~'"},
        {"del\x7f", "'del'$'\\x7f'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"cafe\xcc\x81", "'cafe\xcc\x81'"},    // decomposed stays decomposed
        {"bad\xff\xc2", "'bad'$'\\xff\\xc2'"}, // not UTF-8
        {"c1\xc2\x9b"
         "x",
         "'c1'$'\\xc2\\x9b''x'"}, // a C1 control in UTF-8
        {"", "''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropPaths::quote(c.path), c.typed) << c.path;
}

// Each file item is followed by a space so the next typed word starts apart. Text items are used
// as given. An empty list yields an empty string.
TEST(DropPaths, JoinsItemsAndNeverCarriesAPasteMarker) {
    EXPECT_EQ(DropPaths::text({}), "");
    EXPECT_EQ(DropPaths::text({Item::text("plain $text")}), "plain $text");
    EXPECT_EQ(DropPaths::text({Item::file("/a b"), Item::file("/c")}), "'/a b' '/c' ");
    EXPECT_EQ(DropPaths::text({Item::text("x"), Item::file("/c")}), "x '/c' ");

    // Dropped text keeps its lines but loses what could end a bracketed
    // paste: ESC, raw C1 bytes and C1 controls written in UTF-8.
    EXPECT_EQ(DropPaths::text({Item::text("a\x1b[201~b\n\x9b"
                                          "201~\xc2\x9b"
                                          "201~\xe2\x82\xac")}),
              "a[201~b\n201~201~\xe2\x82\xac");
    // Whatever a path holds, its typed form has no byte below 0x20 and no 0x7f. Newlines and
    // escapes appear only in their escaped spelling.
    for (std::string path : {"\x1b[201~",
                             "\x9b"
                             "201~",
                             "\xc2\x9b"
                             "201~",
                             "x\ny"}) {
        std::string typed = DropPaths::text({Item::file(path)});
        for (unsigned char c : typed)
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "byte " << int(c) << " in " << typed;
    }
}

// A real interactive bash on a pseudo-terminal.
class PtyShell {
public:
    // forkpty returns 0 in the child. _exit ends a failed child at once, without running the
    // parent's atexit handlers or test teardown in the copy. --norc, --noprofile and INPUTRC keep
    // startup files from changing the "$ " prompt that waitFor looks for.
    explicit PtyShell(const std::filesystem::path& dir) {
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm", 1);
            ::setenv("PS1", "$ ", 1);
            ::setenv("INPUTRC", "/dev/null", 1);
            ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Kills and reaps the shell before closing the master side, so no zombie outlives the test.
    // Each step is skipped if forkpty did not produce it.
    ~PtyShell() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0 && master_ >= 0; }
    // write may accept only part of the bytes, so the loop moves past what was written. It stops
    // silently on an error or a zero-byte write.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            auto n = ::write(master_, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Reads until `marker` appears in the output; false on timeout.
    bool waitFor(std::string_view marker, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        // The deadline is fixed once and each poll waits only for the time left, so the total wait
        // never exceeds timeout. Output accumulates across calls, so a marker seen earlier matches
        // again at once.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output_.find(marker) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            // A poll timeout or interruption loops back to recheck the deadline instead of
            // reading.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            auto n = ::read(master_, buffer, sizeof buffer);
            // End of file or a read error means the shell is gone, and the wait fails.
            if (n <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
};

// Each name is created as a real file and dropped as a relative path. printf '%s\0' writes the
// first drop into result. ls -d -- fails unless every quoted name in the second drop names an
// existing file. Splitting result on NUL must give back the names in order.
TEST(DropPaths, DroppedNamesReachARealShellExactly) {
    TempDir dir;
    const std::vector<std::string> names = {
        "with space",
        "paren(1).txt",
        "it's",
        "back\\slash",
        "new\nline",
        "cafe\xcc\x81",
        "esc\x1b[201~tail",
        "tab\there",
        "latin1-\xe9",
        "c1-\xc2\x9b"
        "201~",
        "$HOME `x` *?",
        "-dash",
        "cr\rhere",
    };
    std::vector<Item> items;
    for (const auto& name : names) {
        korvid::test::writeFile(dir / name, "x");
        items.push_back(Item::file(name));
    }
    const std::string dropped = DropPaths::text(items);

    PtyShell shell(dir.path());
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
    // Typed around two drops, each delivered as a bracketed paste, as the
    // terminal sends a drop to a shell that asked for bracketed paste.
    const auto paste = [&] { shell.send("\x1b[200~" + dropped + "\x1b[201~"); };
    shell.send("printf '%s\\0' ");
    paste();
    shell.send(">result && ls -d -- ");
    paste();
    // Only the command's output contains DONE-42; the echoed input shows $((6*7)). This keeps
    // waitFor from stopping early on the echo.
    shell.send(">/dev/null && echo DONE-$((6*7))\r");
    ASSERT_TRUE(shell.waitFor("DONE-42")) << shell.output();

    std::string result = korvid::test::readFile(dir / "result");
    std::vector<std::string> received;
    // Each NUL ends one name; printf '%s\0' ends every name with one, so none is lost.
    for (std::size_t start = 0, end; (end = result.find('\0', start)) != std::string::npos; start = end + 1)
        received.push_back(result.substr(start, end - start));
    EXPECT_EQ(received, names);
}

} // namespace
