/*
 * Each test starts a real program on a pseudo-terminal through LocalProcess, with
 * RecordingDelegate capturing the delivered bytes and exit reports, then pumps a PollExecutor (or,
 * once, a ManualExecutor) until a condition holds or a deadline passes. Data and exit reports
 * reach the delegate only while the executor runs, so every check follows a runUntil, runFor or
 * runOne. The checks cover the raw wait status word, the sendCount and totalWritten counters,
 * childFd and running, reaping, and backlogStatistics for the flow control between reading the
 * terminal and delivering to the delegate.
 */
#include "Grelmark/Host/Environment.h"
#include "Grelmark/Host/LocalProcess.h"
#include "Grelmark/Host/ManualExecutor.h"
#include "Grelmark/Host/PollExecutor.h"

#include "Grelmark/Host/PtyTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace grelmark;
using namespace grelmark::testing;
using namespace std::chrono_literals;

namespace {

// Views the string's own storage without copying, so the span is valid only while `s` is alive and
// unchanged.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// mkdtemp rewrites the XXXXXX in `pattern` in place; on failure the empty string is returned,
// which every caller asserts against.
std::string makeTempDir() {
    std::string pattern = ::testing::TempDir() + "hostXXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// A file that cannot be opened yields an empty string, so a missing output shows up as a size
// mismatch.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(LocalProcess, ReportsOutputThenTheExitStatusWord) {
    struct Case {
        const char* name;
        std::string executable;
        std::vector<std::string> args;
        std::string output;
        // Receives the raw status word, so each case decodes it with the wait macros or compares
        // it whole.
        std::function<bool(int)> statusMatches;
    };
    // The "not found" case expects 32512, which is exit code 127 in the wait status word (127 ×
    // 256); startProcess still succeeds because the failure happens in the child after the fork.
    const Case cases[] = {
        {"exit code",
         "/bin/sh",
         {"-c", "printf hello; exit 3"},
         "hello",
         [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 3; }},
        {"killed",
         "/bin/sh",
         {"-c", "printf bye; kill -9 $$"},
         "bye",
         [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGKILL; }},
        // No PATH search: the bare name fails in execve.
        {"not found", "sh", {"-c", "exit 0"}, "", [](int s) { return s == 32512; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PollExecutor executor;
        RecordingDelegate delegate;
        LocalProcess process(delegate, executor);
        ASSERT_TRUE(process.startProcess(c.executable, c.args));
        EXPECT_TRUE(process.running());
        // A valid master descriptor is present while running; after termination it must be -1
        // (checked below).
        EXPECT_GE(process.childFd(), 0);
        ASSERT_TRUE(runUntilTerminated(executor, delegate));

        EXPECT_EQ(delegate.output, c.output);
        ASSERT_TRUE(delegate.exitStatus);
        EXPECT_TRUE(c.statusMatches(*delegate.exitStatus)) << "status word " << *delegate.exitStatus;
        EXPECT_FALSE(process.running());
        EXPECT_EQ(process.childFd(), -1);
        // The exit report comes only after the child was waited for, so no zombie may remain.
        EXPECT_TRUE(reaped(process.shellPid()));

        // Sending after termination is dropped without being counted, and a further 20 ms of
        // running must not produce a second exit report.
        process.send(bytes("ignored"));
        EXPECT_EQ(process.sendCount(), 0u);
        executor.runFor(20ms);
        EXPECT_EQ(delegate.terminatedCalls, 1);
    }
}

TEST(LocalProcess, ExitIsReportedWhileABackgroundJobStillHoldsTheTerminal) {
    // The job ignores the hangup and keeps the terminal open, so no end of
    // file comes; the shell's exit must be reported all the same.
    PollExecutor executor;
    RecordingDelegate delegate;
    LocalProcess process(delegate, executor);
    // The 10 s limit is well under the background sleep of 20 s, so the report cannot be waiting
    // for end of file on the terminal.
    ASSERT_TRUE(process.startProcess("/bin/sh", {"-c", "trap '' HUP; sleep 20 & echo job=$!; exit 4"}));
    EXPECT_TRUE(runUntilTerminated(executor, delegate, 10s));
    ASSERT_TRUE(delegate.exitStatus);
    EXPECT_EQ(WEXITSTATUS(*delegate.exitStatus), 4);
    // std::stoi stops at the "\r\n" after the job's pid; the job is killed so it does not outlive
    // the test.
    const auto job = delegate.output.find("job=");
    ASSERT_NE(job, std::string::npos) << delegate.output;
    ::kill(std::stoi(delegate.output.substr(job + 4)), SIGKILL);
}

TEST(LocalProcess, HostIgnoringSigchldStillGetsExitReportsWithoutAStatus) {
    // The kernel then reaps children itself and waitpid finds nothing.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &previous);
    PollExecutor executor;
    RecordingDelegate delegate;
    {
        // The inner block ends the process's lifetime before the previous SIGCHLD action is
        // restored.
        LocalProcess process(delegate, executor);
        ASSERT_TRUE(process.startProcess("/bin/sh", {"-c", "printf out; exit 5"}));
        EXPECT_TRUE(runUntilTerminated(executor, delegate));
        EXPECT_EQ(delegate.output, "out");
        // With nothing to wait for, the exit is still reported, but with an empty status.
        EXPECT_FALSE(delegate.exitStatus);

        // The same object is started again after its first child ended.
        ASSERT_TRUE(process.startProcess("/bin/sleep", {"30"}));
        process.terminate(); // must not wait for a status that never comes
        EXPECT_FALSE(process.running());
    }
    ::sigaction(SIGCHLD, &previous, nullptr);
}

TEST(LocalProcess, SendBeforeStartDoesNothingAndAnInputRoundTrips) {
    PollExecutor executor;
    RecordingDelegate delegate;
    LocalProcess process(delegate, executor);
    // Sending before any start is dropped and not counted.
    process.send(bytes("early"));
    EXPECT_EQ(process.sendCount(), 0u);

    // `stty -echo` keeps the sent line from being echoed back, so the output holds only the
    // script's two lines, with the terminal's "\r\n" line ends.
    ASSERT_TRUE(
        process.startProcess("/bin/sh", {"-c", "stty -echo; echo ready; read line; echo \"got $line\""}));
    ASSERT_TRUE(runUntilOutputHas(executor, delegate, "ready"));
    // Sent only after "ready", so `read` is already waiting for it.
    process.send(bytes("abc\n"));
    ASSERT_TRUE(runUntilTerminated(executor, delegate));
    EXPECT_EQ(delegate.output, "ready\r\ngot abc\r\n");
    EXPECT_EQ(process.sendCount(), 1u);
    // Counts bytes actually written: 4 for "abc\n".
    EXPECT_EQ(process.totalWritten(), 4u);
}

TEST(LocalProcess, ChildSeesTheStartSizeAndLaterResizes) {
    PollExecutor executor;
    RecordingDelegate delegate;
    // The delegate supplies the size used at start: 33 rows by 91 columns.
    delegate.windowSize = {33, 91, 0, 0};
    LocalProcess process(delegate, executor);
    ASSERT_TRUE(process.startProcess(
        "/bin/sh", {"-c", "trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done"}));
    ASSERT_TRUE(runUntilOutputHas(executor, delegate, "33 91\r\n"));

    // The child is signalled with SIGWINCH and its trap prints the new rows and columns.
    process.setWindowSize({40, 100, 800, 640});
    EXPECT_TRUE(runUntilOutputHas(executor, delegate, "40 100\r\n")) << delegate.output;
    // The script loops forever, so it must be ended explicitly.
    process.terminate();
}

TEST(LocalProcess, DefaultEnvironmentIsExactlyTheTerminalList) {
    PollExecutor executor;
    RecordingDelegate delegate;
    LocalProcess process(delegate, executor);
    // With no arguments or environment given, the child gets the default environment, which must
    // match getEnvironmentVariables line for line.
    ASSERT_TRUE(process.startProcess("/usr/bin/env"));
    ASSERT_TRUE(runUntilTerminated(executor, delegate));

    std::string expected;
    for (const auto& entry : getEnvironmentVariables("xterm-256color", true))
        expected += entry + "\r\n";
    EXPECT_EQ(delegate.output, expected);
}

TEST(LocalProcess, ArgvZeroIsTheExecNameWhenGiven) {
    PollExecutor executor;
    RecordingDelegate delegate;
    LocalProcess process(delegate, executor);
    // An empty environment and an exec name: the shell sees "-loginsh" as $0.
    ASSERT_TRUE(process.startProcess("/bin/sh", {"-c", "echo $0"}, std::vector<std::string>{}, "-loginsh"));
    ASSERT_TRUE(runUntilTerminated(executor, delegate));
    EXPECT_EQ(delegate.output, "-loginsh\r\n");
}

TEST(LocalProcess, LargeInputIsWrittenWholeAndInOrderThroughAFullTerminal) {
    // Far more than the terminal buffers, so writes meet EAGAIN and partial
    // writes; every byte value, so any translation or loss shows.
    constexpr std::size_t total = 1 << 20;
    std::string payload(total, '\0');
    for (std::size_t i = 0; i < total; ++i)
        payload[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/received";

    PollExecutor executor;
    RecordingDelegate delegate;
    LocalProcess process(delegate, executor);
    // Raw mode without echo or extended input processing lets every byte through unchanged; `head
    // -c` stops after exactly `total` bytes before "done" ends the script.
    const std::string script = "stty raw -echo -iexten; echo ready; head -c " + std::to_string(total) +
                               " > '" + file + "'; echo done";
    ASSERT_TRUE(process.startProcess("/bin/sh", {"-c", script}));
    ASSERT_TRUE(runUntilOutputHas(executor, delegate, "ready"));
    // Many sends of uneven size: their order must survive as well.
    for (std::size_t offset = 0; offset < total;) {
        // Chunk sizes vary with the offset: 1000 at offset 0, 2000 at 1000, 4000 at 3000, 8081 at
        // 15000; the last one is clipped to what remains.
        const std::size_t size = std::min<std::size_t>(total - offset, 1000 + offset % 7919);
        process.send(bytes(payload.substr(offset, size)));
        offset += size;
    }
    ASSERT_TRUE(runUntilTerminated(executor, delegate));
    // Every queued byte must have been written by the time the child exits.
    EXPECT_EQ(process.totalWritten(), total);
    const std::string received = readFile(file);
    EXPECT_EQ(received.size(), total);
    EXPECT_TRUE(received == payload) << "bytes lost or reordered";
}

TEST(LocalProcess, SendingToAChildThatNeverReadsDoesNotBlockTheExecutor) {
    PollExecutor executor;
    RecordingDelegate delegate;
    LocalProcess process(delegate, executor);
    ASSERT_TRUE(process.startProcess("/bin/sleep", {"30"}));

    const std::string block(4096, 'x');
    // 256 sends of 4096 bytes queue 1 MiB, and each send is counted even though the bytes are
    // still waiting.
    for (int i = 0; i < 256; ++i)
        process.send(bytes(block));
    EXPECT_EQ(process.sendCount(), 256u);

    int ticks = 0;
    // A timer that reschedules itself every 5 ms; five ticks within 5 s show the executor is not
    // blocked writing to the full terminal.
    std::function<void()> tick = [&] {
        ++ticks;
        executor.schedule(5ms, tick);
    };
    executor.schedule(5ms, tick);
    EXPECT_TRUE(executor.runUntil([&] { return ticks >= 5; }, 5s));
    EXPECT_LT(process.totalWritten(), 1u << 20) << "the child never reads, so most input must still wait";

    // Saved before terminate, since the pid is checked after the process has ended.
    const pid_t pid = process.shellPid();
    process.terminate();
    EXPECT_TRUE(reaped(pid));
    // An explicit terminate does not produce an exit report.
    EXPECT_EQ(delegate.terminatedCalls, 0);
}

TEST(LocalProcess, FloodArrivesCompleteAndInOrderWithABoundedBacklog) {
    // About 50 MiB of numbered lines; the delegate checks the sequence as it
    // goes.  Twice it stalls, as a busy user interface would, until reading
    // has stopped on a full backlog: the stretch after the first stall shows
    // that reading resumed.
    constexpr long lines = 6'000'000;
    PollExecutor executor;
    RecordingDelegate delegate;
    // Set once the object exists (below), because the callbacks that use it must be written before
    // it is constructed.
    LocalProcess* process = nullptr;
    long expected = 1;
    long current = 0;
    bool sawDigit = false;
    std::string firstError;
    std::size_t received = 0;
    // Blocks inside the data callback, and so blocks the executor, until the reader has paused
    // `pauses` times in all, giving up after 60 s.
    auto stallUntilPaused = [&](std::size_t pauses) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (process->backlogStatistics().pauses < pauses && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    };
    delegate.onData = [&](std::span<const std::uint8_t> slice) {
        // The first slice causes the first stall; the slice that crosses 25 MiB, roughly half the
        // stream, causes the second.
        if (received == 0)
            stallUntilPaused(1);
        else if (received < (25u << 20) && received + slice.size() >= (25u << 20))
            stallUntilPaused(2);
        received += slice.size();
        // Digits build the current number and a newline checks it against the next expected line;
        // '\r' from the terminal's line ends is skipped, and only the first error is kept.
        for (const std::uint8_t byte : slice) {
            if (byte >= '0' && byte <= '9') {
                current = current * 10 + (byte - '0');
                sawDigit = true;
            } else if (byte == '\n') {
                if ((!sawDigit || current != expected) && firstError.empty())
                    firstError = "line " + std::to_string(expected) + " read as " + std::to_string(current);
                ++expected;
                current = 0;
                sawDigit = false;
            } else if (byte != '\r' && firstError.empty()) {
                firstError = "unexpected byte " + std::to_string(byte);
            }
        }
    };
    LocalProcess localProcess(delegate, executor);
    process = &localProcess;
    ASSERT_TRUE(localProcess.startProcess("/usr/bin/seq", {"1", std::to_string(lines)}));
    ASSERT_TRUE(runUntilTerminated(executor, delegate, 300s));

    EXPECT_EQ(firstError, "");
    // `expected` starts at 1 and advances once per newline, so it ends at the line count plus one.
    EXPECT_EQ(expected - 1, lines);
    EXPECT_GT(received, 50u << 20);
    ASSERT_TRUE(delegate.exitStatus);
    EXPECT_EQ(*delegate.exitStatus, 0);
    const auto stats = localProcess.backlogStatistics();
    EXPECT_GE(stats.pauses, 2u);
    // The backlog may never exceed one read beyond a level just under the high mark.
    EXPECT_LE(stats.highWaterBytes, LocalProcess::pendingHighWaterBytes - 1 + LocalProcess::readSize);
}

TEST(LocalProcess, DeliveryYieldsAfterATimeSliceAndResumesReadingAtTheLowMark) {
    // The manual clock moves only when the delegate says so: each chunk
    // "takes" 1 ms, so a drain must hand back after four chunks.
    ManualExecutor executor;
    RecordingDelegate delegate;
    std::size_t received = 0;
    int chunksThisTask = 0;
    int longestTask = 0;
    delegate.onData = [&](std::span<const std::uint8_t> slice) {
        received += slice.size();
        longestTask = std::max(longestTask, ++chunksThisTask);
        // The manual clock moves only here, 1 ms per delivered chunk.
        executor.advance(1ms);
    };
    LocalProcess process(delegate, executor);
    ASSERT_TRUE(process.startProcess("/bin/sh", {"-c", "head -c 20000000 /dev/zero"}));

    // Nothing is delivered while the executor does not run: reading must stop.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The executor never runs in this loop, so nothing is delivered and the backlog can only grow
    // until reading pauses.
    while (process.backlogStatistics().pauses == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // A further 50 ms in which the pause count must stay at 1: reading does not resume on its own.
    std::this_thread::sleep_for(50ms);
    const auto stalled = process.backlogStatistics();
    ASSERT_EQ(stalled.pauses, 1u);
    EXPECT_LE(stalled.highWaterBytes, LocalProcess::pendingHighWaterBytes - 1 + LocalProcess::readSize);
    // The peak must have passed the level just under the high mark, so the pause came from a full
    // backlog.
    EXPECT_GT(stalled.highWaterBytes, LocalProcess::pendingHighWaterBytes - 1);

    // Reading stays stopped until the backlog is down to the low mark.
    std::string violation;
    while (delegate.terminatedCalls == 0 && std::chrono::steady_clock::now() < deadline) {
        // Waits up to 100 ms for a posted task and tries again if none came.
        if (!executor.waitForPosted(100ms)) continue;
        // Reset before each task, so `longestTask` records the most chunks delivered in a single
        // task.
        chunksThisTask = 0;
        executor.runOne();
        const auto now = process.backlogStatistics();
        // After each task, reading must no longer be paused once the backlog is at or below the
        // low mark.
        if (now.readPaused && now.pendingBytes <= LocalProcess::pendingLowWaterBytes && violation.empty())
            violation = "still paused with " + std::to_string(now.pendingBytes) + " bytes pending";
    }
    EXPECT_EQ(violation, "");
    EXPECT_EQ(delegate.terminatedCalls, 1);
    EXPECT_EQ(received, 20000000u);
    EXPECT_EQ(longestTask, 4);
}

TEST(LocalProcess, TerminateAndDestructionReapTheChildAndSilenceTheDelegate) {
    struct Case {
        const char* name;
        std::string script;
        bool destroyInstead;
    };
    const Case cases[] = {
        {"plain", "echo ready; exec sleep 30", false},
        // Survives the hangup and SIGTERM: only SIGKILL ends it.
        {"stubborn", "trap '' TERM HUP; echo ready; while :; do sleep 1; done", false},
        {"destroyed", "echo ready; while :; do echo spam; done", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PollExecutor executor;
        RecordingDelegate delegate;
        // Held in a unique_ptr so the "destroyed" case can delete it.
        auto process = std::make_unique<LocalProcess>(delegate, executor);
        ASSERT_TRUE(process->startProcess("/bin/sh", {"-c", c.script}));
        ASSERT_TRUE(runUntilOutputHas(executor, delegate, "ready"));
        const pid_t pid = process->shellPid();

        if (c.destroyInstead)
            process.reset();
        else
            process->terminate();
        // Checked right after terminate or destruction returns, so both must have waited for the
        // child, including the one that only SIGKILL ends.
        EXPECT_TRUE(reaped(pid));
        if (process) {
            EXPECT_FALSE(process->running());
        }

        // After the end, a further 100 ms of running must deliver neither an exit report nor more
        // data.
        const auto seen = delegate.output.size();
        executor.runFor(100ms);
        EXPECT_EQ(delegate.terminatedCalls, 0);
        EXPECT_EQ(delegate.output.size(), seen) << "data delivered after termination";
    }
}

TEST(LocalProcess, DelegateMayDestroyOrRestartTheProcessFromTheExitReport) {
    PollExecutor executor;
    RecordingDelegate delegate;
    auto process = std::make_unique<LocalProcess>(delegate, executor);
    int restarts = 0;
    // The first report restarts the same object from inside its own callback; the second deletes
    // it from inside the callback.
    delegate.onTerminated = [&](LocalProcess& source) {
        if (restarts++ == 0)
            EXPECT_TRUE(source.startProcess("/bin/sh", {"-c", "printf second"}));
        else
            process.reset();
    };
    ASSERT_TRUE(process->startProcess("/bin/sh", {"-c", "printf first"}));
    // Ends once the second report has deleted the process.
    ASSERT_TRUE(executor.runUntil([&] { return !process; }, 20s));
    EXPECT_EQ(delegate.output, "firstsecond");
    EXPECT_EQ(delegate.terminatedCalls, 2);
}

TEST(LocalProcess, HostLoggingDumpsEveryChunkOrReportsWhyItCannot) {
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    struct Case {
        std::string directory;
        bool writable;
    };
    // The second directory does not exist, so every dump must fail.
    const Case cases[] = {{dir, true}, {dir + "/missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        PollExecutor executor;
        RecordingDelegate delegate;
        LocalProcess process(delegate, executor);
        // The sink appends under a lock, and the checks below take the same lock.
        std::mutex logMutex;
        std::vector<std::string> log;
        process.setLogSink([&](const std::string& message) {
            std::lock_guard lock(logMutex);
            log.push_back(message);
        });
        process.setHostLogging(c.directory);
        // The sleep between the two printfs gives separate chunks, which are dumped to numbered
        // files.
        ASSERT_TRUE(process.startProcess("/bin/sh", {"-c", "printf one; sleep 0.1; printf two"}));
        ASSERT_TRUE(runUntilTerminated(executor, delegate));
        ASSERT_EQ(delegate.output, "onetwo");

        std::lock_guard lock(logMutex);
        if (c.writable) {
            // Successful dumping reports nothing through the sink.
            EXPECT_TRUE(log.empty());
            std::string dumped;
            // Reads log-0, log-1 and so on until the first missing number and joins their
            // contents.
            for (int n = 0; ::access((c.directory + "/log-" + std::to_string(n)).c_str(), F_OK) == 0; ++n)
                dumped += readFile(c.directory + "/log-" + std::to_string(n));
            EXPECT_EQ(dumped, "onetwo");
        } else {
            ASSERT_FALSE(log.empty());
            // The counter only moves on success, so every failure names log-0.
            for (const auto& line : log)
                EXPECT_EQ(line, "Got error while logging data dump to " + c.directory +
                                    "/log-0: No such file or directory");
        }
    }
}
