// The panes' byte traces hold every key the user typed, passwords too: the
// folder and files are private, links planted in the way are not followed,
// and a disk that fails turns the trace off quietly but once logged.

#include "korvid/Platform/ImeTrace.h"
#include "korvid/Platform/PtyTrace.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvid {
namespace {

// Collects the lines passed to a trace's log sink. The sink captures this, so a Log must outlive
// every trace that holds its sink. The mutex guards lines in case the sink is called from a thread
// other than the test's.
struct Log {
    PaneTrace::LogSink sink() {
        return [this](const std::string& line) {
            std::lock_guard guard(lock);
            lines.push_back(line);
        };
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

// lstat reports a symbolic link as a link rather than as its target, so a check against S_IFREG |
// 0600 fails if a link was left in place. The type bits are returned too, and callers mask them
// when only the permissions matter.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// The span borrows the string's characters as unsigned bytes, so the text must outlive the call
// that receives it.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PtyTrace, FilesArePrivateNumberedAndHoldBytesAndMarksAtTheirOffsets) {
    test::TempDir dir;
    Log log;
    const auto folder = dir / "deep" / "traces";
    auto trace = PtyTrace::open(folder.string(), log.sink());
    ASSERT_TRUE(trace);
    // Masking with 07777 also checks that the setuid, setgid and sticky bits are clear.
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    // open creates the intermediate folder too. Only its group and other bits are checked here.
    EXPECT_EQ(modeOf(dir / "deep") & 077, 0u);
    {
        // Panes are numbered in the order they are created, with two digits: pane-01, pane-02.
        auto first = trace->newPane();
        auto second = trace->newPane();
        ASSERT_TRUE(first && second);
        first->resized(80, 24);
        first->received(bytes("$ "));
        first->sent(bytes("l"));
        first->received(bytes("l"));
        first->sent(bytes("a\\\x1b\x7f\xc3\xa9\r"));
        first->resized(120, 40);
        first->received(bytes("\r\n\x1b[1mdone\x1b[m\r\n"));
    }
    // .in holds only the received bytes, in order: "$ ", then "l", then the rest. Sent bytes never
    // appear in it.
    EXPECT_EQ(test::readFile(folder / "pane-01.in"), "$ l\r\n\x1b[1mdone\x1b[m\r\n");
    // Each mark is the count of received bytes at that moment, a tab, and the event. The first
    // resize comes at 0. "$ " makes 2 for "send l", and the echoed "l" makes 3. In sent text,
    // printable characters stay as they are, and each other byte, including the backslash, becomes
    // \xNN.
    EXPECT_EQ(test::readFile(folder / "pane-01.marks"), "0\tresize 80x24\n"
                                                        "2\tsend l\n"
                                                        "3\tsend a\\x5c\\x1b\\x7f\\xc3\\xa9\\x0d\n"
                                                        "3\tresize 120x40\n");
    // A pane that received nothing still gets an empty .in file.
    EXPECT_EQ(test::readFile(folder / "pane-02.in"), "");
    for (const char* name : {"pane-01.in", "pane-01.marks", "pane-02.in", "pane-02.marks"})
        EXPECT_EQ(modeOf(folder / name), S_IFREG | 0600) << name;
    // A run with no failures logs nothing.
    EXPECT_TRUE(log.lines.empty());
}

TEST(PtyTrace, ANewRunReplacesOldFilesAndNeverFollowsAPlantedLink) {
    test::TempDir dir;
    Log log;
    const auto folder = dir / "traces";
    test::writeFile(dir / "victim", "keep me");
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    // pane-01.in is planted as a link to victim. Writing through it would overwrite victim's
    // contents.
    std::filesystem::create_symlink(dir / "victim", folder / "pane-01.in");
    // A dangling link: following it while creating the file would create "absent".
    std::filesystem::create_symlink(dir / "absent", folder / "pane-01.marks");
    // A file left by an earlier run is emptied, not appended to.
    test::writeFile(folder / "pane-02.in", "an earlier run");
    auto trace = PtyTrace::open(folder.string(), log.sink());
    ASSERT_TRUE(trace);
    {
        auto first = trace->newPane();
        auto second = trace->newPane();
        ASSERT_TRUE(first && second);
        first->received(bytes("secret"));
        first->sent(bytes("hunter2\r"));
    }
    EXPECT_EQ(test::readFile(dir / "victim"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
    // The link has been replaced by a regular private file.
    EXPECT_EQ(modeOf(folder / "pane-01.in"), S_IFREG | 0600);
    EXPECT_EQ(test::readFile(folder / "pane-01.in"), "secret");
    // The mark's offset of 6 is the length of "secret", received before the send.
    EXPECT_EQ(test::readFile(folder / "pane-01.marks"), "6\tsend hunter2\\x0d\n");
    EXPECT_EQ(test::readFile(folder / "pane-02.in"), "");
}

TEST(PtyTrace, FoldersOthersCouldEnterOrThatAreLinksAreRefused) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> prepare;
        const char* reason;
    };
    const Case cases[] = {
        {"open to the group and others",
         [&] {
             std::filesystem::create_directories(dir / "open");
             ::chmod((dir / "open").c_str(), 0755);
             return dir / "open";
         },
         "mode 0755"},
        {"open to others only",
         [&] {
             std::filesystem::create_directories(dir / "others");
             ::chmod((dir / "others").c_str(), 0701);
             return dir / "others";
         },
         "mode 0701"},
        {"a link to a private folder",
         [&] {
             std::filesystem::create_directories(dir / "real");
             ::chmod((dir / "real").c_str(), 0700);
             std::filesystem::create_directory_symlink(dir / "real", dir / "link");
             return dir / "link";
         },
         "symbolic link"},
        {"a file",
         [&] {
             test::writeFile(dir / "file", "");
             return dir / "file";
         },
         "Not a directory"},
    };
    // Each case must make open fail with exactly one log line that begins with "pty-trace: " and
    // names the reason.
    for (const auto& c : cases) {
        Log log;
        const auto path = c.prepare();
        EXPECT_FALSE(PtyTrace::open(path.string(), log.sink())) << c.name;
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_NE(log.lines[0].find(c.reason), std::string::npos) << c.name << ": " << log.lines[0];
        EXPECT_EQ(log.lines[0].rfind("pty-trace: ", 0), 0u) << log.lines[0];
    }
    // Refusing the linked folder must not create anything inside its target.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "real"));
    // Giving a folder to another user needs root, so this case runs only as root.
    if (::geteuid() == 0) {
        Log log;
        std::filesystem::create_directories(dir / "theirs");
        ::chmod((dir / "theirs").c_str(), 0700);
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(PtyTrace::open((dir / "theirs").string(), log.sink()));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("owned by user 65534"), std::string::npos) << log.lines[0];
    }
    Log quiet;
    // An empty path leaves tracing off without any log line.
    EXPECT_FALSE(PtyTrace::open("", quiet.sink()));
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(PtyTrace, AFailedWriteTurnsTheTraceOffWithOneLogLine) {
    Log log;
    // Every write to /dev/full fails, while /dev/null accepts the marks.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int marks = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    PaneTrace trace(full, marks, "pane-07", log.sink());
    trace.received(bytes("first"));
    // flush makes the pending bytes reach the failing file, so the failure is seen before active()
    // is checked.
    trace.flush();
    EXPECT_FALSE(trace.active());
    // After the trace turns off, a hundred more rounds of received and sent must add no further
    // log lines.
    for (int i = 0; i < 100; ++i) {
        trace.received(bytes("more"));
        trace.sent(bytes("typed"));
    }
    trace.flush();
    ASSERT_EQ(log.lines.size(), 1u);
    // The log line names the pane's file that failed, here "pane-07.in".
    EXPECT_EQ(log.lines[0].rfind("pty-trace: pane-07.in ", 0), 0u) << log.lines[0];
}

TEST(PtyTrace, ADiskThatFallsBehindLosesBytesCountedNotTheCallersTime) {
    // A pipe nobody reads stands for a stalled disk: the writer blocks on it
    // while the pane keeps giving bytes, and no call waits.
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    test::TempDir dir;
    const int marks = ::open((dir / "marks").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    Log log;
    std::thread reader;
    {
        PaneTrace trace(pipeFds[1], marks, "pane-01", log.sink());
        // 40 chunks of 1 MiB go to a pipe that nobody reads. That is far more than the pipe can
        // hold, so the received calls return only if the trace drops the excess instead of
        // waiting.
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 40; ++i)
            trace.received(bytes(chunk));
        // The disk catches up: drain the pipe.
        reader = std::thread([fd = pipeFds[0]] {
            char buffer[65536];
            while (::read(fd, buffer, sizeof buffer) > 0) {}
        });
        trace.flush();
        // A send after bytes were lost is still recorded as its own mark.
        trace.sent(bytes("q"));
    }
    // read returns 0 only when every write end is closed. The test never closes pipeFds[1], so the
    // join depends on the trace closing it when it is destroyed at the end of the scope.
    reader.join();
    ::close(pipeFds[0]);
    const std::string text = test::readFile(dir / "marks");
    // Dropped bytes show up in the marks file as a "lost" entry, not as a log line.
    EXPECT_NE(text.find("\tlost "), std::string::npos) << text;
    EXPECT_NE(text.find("\tsend q\n"), std::string::npos) << text;
    EXPECT_TRUE(log.lines.empty());
}

TEST(ImeTrace, LinesAreAppendedToAPrivateFileOfTheUsersOwn) {
    test::TempDir dir;
    Log log;
    const auto file = dir / "ime.log";
    // The file starts with earlier content and is open to others at 0644. open keeps the content
    // and narrows the mode to 0600.
    test::writeFile(file, "earlier\n");
    ::chmod(file.c_str(), 0644);
    {
        auto trace = ImeTrace::open(file.string(), log.sink());
        ASSERT_TRUE(trace);
        // The first field is written in hexadecimal, padded to four digits: 0xbeef becomes "beef"
        // and 7 becomes "0007".
        trace->write(0xbeef, "key code=46 text=\"a\"");
        // A newline inside the text becomes a space, so each entry stays on one line.
        trace->write(7, "im preedit=\"\xed\x95\x9c\" commit=\"\"\nsecond line");
    }
    EXPECT_EQ(modeOf(file), S_IFREG | 0600);
    std::istringstream lines(test::readFile(file));
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "earlier");
    // A stamp of the form 12:34:56.789 plus a tab is 13 characters, which is why substr(13) skips
    // it.
    const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d\d\d\t)");
    EXPECT_TRUE(std::regex_search(got[1], stamp)) << got[1];
    EXPECT_EQ(got[1].substr(13), "beef\tkey code=46 text=\"a\"");
    EXPECT_EQ(got[2].substr(13), "0007\tim preedit=\"\xed\x95\x9c\" commit=\"\" second line");
    EXPECT_TRUE(log.lines.empty());

    // A link planted at the name, or a FIFO, is refused, not followed.
    test::writeFile(dir / "victim", "keep");
    std::filesystem::create_symlink(dir / "victim", dir / "link.log");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    // Both a link and a FIFO at the file name are refused, each with one line beginning
    // "ime-trace: ".
    for (const char* name : {"link.log", "fifo"}) {
        Log refused;
        EXPECT_FALSE(ImeTrace::open((dir / name).string(), refused.sink())) << name;
        ASSERT_EQ(refused.lines.size(), 1u) << name;
        EXPECT_EQ(refused.lines[0].rfind("ime-trace: ", 0), 0u) << refused.lines[0];
    }
    EXPECT_EQ(test::readFile(dir / "victim"), "keep");
}

} // namespace
} // namespace korvid
