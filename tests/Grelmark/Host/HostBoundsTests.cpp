// A hostile child under the host: one that never reads what is written to it
// (its answers, or what is typed) and one that asks for absurd sizes.  The
// host must stay bounded and lose nothing a reading child would read.

#include "Grelmark/Host/HeadlessTerminal.h"
#include "Grelmark/Host/InputForwarder.h"
#include "Grelmark/Host/PollExecutor.h"
#include "Grelmark/Host/TerminalSize.h"

#include "Grelmark/Host/PtyTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace grelmark;
using namespace grelmark::testing;
using namespace std::chrono_literals;

namespace {

// Unlike the other host tests, no HOME is passed here.
std::vector<std::string> testEnvironment() {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin"};
}

TerminalOptions size(int cols, int rows) {
    TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    return options;
}

// host is declared last, so the loop and the ended flag are built before it and outlive it.
struct Session {
    PollExecutor loop;
    bool ended = false;
    HeadlessTerminal host;

    explicit Session(TerminalOptions options = size(80, 24))
        : host(loop, options, [this](std::optional<int>) { ended = true; }) {}
};

} // namespace

TEST(HostBounds, RepliesToAChildThatNeverReadsStopAtTheWriteQueueCap) {
    // 800 kB of device-attribute queries, about 5 MB of answers, none read.
    Session s;
    // yes repeats the 3-byte query plus a newline, so the 800000 bytes hold about 200000 queries.
    // With the 26-byte device-attribute answer expected elsewhere, that comes to about 5.2 MB of
    // replies.
    constexpr std::size_t queries = 800000;
    const std::string script = "stty raw -echo; yes \"$(printf '\\033[c')\" | head -c " +
                               std::to_string(queries) + "; echo; echo sent; sleep 30";
    ASSERT_TRUE(s.host.process().startProcess("/bin/sh", {"-c", script}, testEnvironment()));
    // bytesReceived passing the query count means the host has read beyond the queries into the
    // trailing output, so every query has been answered or dropped.
    ASSERT_TRUE(s.loop.runUntil([&] { return s.host.bytesReceived > queries; }, 30s));

    // The queue never rose above its cap and some answers were dropped. It still holds within 64
    // bytes of the cap, so it was filled and not drained while the child sleeps without reading.
    const auto queue = s.host.process().writeQueueStatistics();
    EXPECT_LE(queue.highWaterBytes, LocalProcess::writeQueueCapBytes);
    EXPECT_GT(queue.droppedBytes, 0u) << "the answers outgrow the cap, so some must have been dropped";
    EXPECT_GT(queue.queuedBytes, LocalProcess::writeQueueCapBytes - 64) << "the queue is full, not emptied";

    // The pid is taken before terminate so that reaped can be checked for it afterwards.
    const pid_t pid = s.host.process().shellPid();
    s.host.process().terminate();
    EXPECT_TRUE(reaped(pid));
}

TEST(HostBounds, EndlessTypedInputWaitsInItsSourceWhileTheChildDoesNotRead) {
    Session s;
    // sleep never reads its terminal, so everything typed piles up.
    ASSERT_TRUE(s.host.process().startProcess("/bin/sleep", {"30"}, testEnvironment()));
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    // /dev/zero gives the forwarder input that never ends.
    InputForwarder input(s.loop, s.host.process(), zero);
    input.start();
    // Waits for the forwarder to report that it has paused because the queue has no room.
    ASSERT_TRUE(s.loop.runUntil([&] { return input.waitingForRoom(); }, 20s));
    const auto forwarded = input.bytesForwarded();
    // After running the loop another 100ms, the forwarded count must not have moved.
    s.loop.runFor(100ms);
    EXPECT_EQ(input.bytesForwarded(), forwarded) << "reading must stay stopped while the queue is full";

    const auto queue = s.host.process().writeQueueStatistics();
    EXPECT_LE(queue.highWaterBytes, LocalProcess::writeQueueCapBytes);
    EXPECT_EQ(queue.droppedBytes, 0u) << "typed input is never dropped";
    // What the child's terminal buffers, plus a full queue.
    EXPECT_LT(forwarded, LocalProcess::writeQueueCapBytes + (1u << 20));

    input.stop();
    ::close(zero);
    s.host.process().terminate();
}

TEST(HostBounds, TypedInputLargerThanTheQueueArrivesWhole) {
    // 6 MB from a pipe: the forwarder pauses at the cap and resumes as the
    // child reads, and every byte arrives.
    constexpr std::size_t total = 6000000;
    Session s;
    // The child reads exactly total bytes in raw mode, with no echo and no line handling. sed puts
    // a space before the count, which lands on row 1 under "ready".
    ASSERT_TRUE(
        s.host.process().startProcess("/bin/sh",
                                      {"-c", "stty raw -echo; echo ready; head -c " + std::to_string(total) +
                                                 " | wc -c | sed 's/^/ /'; sleep 30"},
                                      testEnvironment()));
    // Waiting for "ready" ensures raw mode is in place before any input arrives.
    ASSERT_TRUE(s.loop.runUntil([&] { return s.host.terminal().screenRowText(0) == "ready"; }, 10s));

    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    // The writer thread writes 64 KiB blocks and blocks on the pipe while the main thread runs the
    // loop. A partial write advances done by n. Closing the write end gives the forwarder EOF.
    std::thread writer([fd = pipeFds[1]] {
        const std::string block(65536, 'x');
        for (std::size_t done = 0; done < total;) {
            const ssize_t n = ::write(fd, block.data(), std::min(block.size(), total - done));
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fd);
    });
    InputForwarder input(s.loop, s.host.process(), pipeFds[0]);
    input.start();
    // The wait ends once row 1 holds any character other than a space, meaning the count has been
    // printed.
    const bool counted = s.loop.runUntil(
        [&] { return s.host.terminal().screenRowText(1).find_first_not_of(' ') != std::string::npos; }, 60s);
    writer.join();
    ::close(pipeFds[0]);
    ASSERT_TRUE(counted);
    // The leading space means " 6000000" cannot match the tail of a longer number.
    EXPECT_NE(s.host.terminal().screenRowText(1).find(" " + std::to_string(total)), std::string::npos)
        << s.host.terminal().screenRowText(1);
    EXPECT_EQ(s.host.process().writeQueueStatistics().droppedBytes, 0u);
    EXPECT_LE(s.host.process().writeQueueStatistics().highWaterBytes, LocalProcess::writeQueueCapBytes);
    s.host.process().terminate();
}

// Out-of-range sizes are clamped both when a session is built and when it is resized. INT_MAX
// columns become maxCols, 100000 by 100000 becomes the maxima, and 0 by -5 becomes the minima.
// ws_col matching shows the window size reported by getWindowSize carries the clamped value.
TEST(HostBounds, SizesBeyondTheEngineAreClamped) {
    struct Case {
        int cols, rows;
        int expectedCols, expectedRows;
    };
    const Case cases[] = {
        {2147483647, 24, TerminalSize::maxCols, 24},
        {100000, 100000, TerminalSize::maxCols, TerminalSize::maxRows},
        {0, -5, TerminalSize::minCols, TerminalSize::minRows},
    };
    for (const auto& c : cases) {
        Session s(size(c.cols, c.rows));
        EXPECT_EQ(s.host.terminal().cols, c.expectedCols) << c.cols;
        EXPECT_EQ(s.host.terminal().rows, c.expectedRows) << c.rows;
        EXPECT_EQ(s.host.getWindowSize().ws_col, c.expectedCols);

        // A default 80x24 session is resized to the same out-of-range values and must clamp them
        // the same way.
        Session resized;
        resized.host.resize(c.cols, c.rows);
        EXPECT_EQ(resized.host.terminal().cols, c.expectedCols) << c.cols;
        EXPECT_EQ(resized.host.terminal().rows, c.expectedRows) << c.rows;
    }
}
