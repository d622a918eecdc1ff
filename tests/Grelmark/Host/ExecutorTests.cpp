/*
 * Tests two executors. In ManualExecutor the clock moves only when advance is called, and posted
 * tasks run only inside runPending. PollExecutor is a real loop that runs timers, posted tasks and
 * descriptor callbacks from run, runFor or runUntil. In both, schedule returns a handle whose
 * cancel keeps the task from running.
 */
#include "Grelmark/Host/ManualExecutor.h"
#include "Grelmark/Host/PollExecutor.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <thread>
#include <unistd.h>

using namespace grelmark;
using namespace std::chrono_literals;

TEST(ManualExecutor, AdvanceRunsDueTimersInTimeOrderWithTheClockAtTheirDueTime) {
    ManualExecutor executor;
    const auto start = executor.now();
    std::vector<std::pair<std::string, Executor::Clock::duration>> ran;
    // record makes a task that logs its name and the clock's offset from start when it runs. The
    // test can then check both the order of tasks and the time each one saw.
    auto record = [&](std::string name) {
        return [&, name] { ran.emplace_back(name, executor.now() - start); };
    };
    executor.schedule(30ms, record("c"));
    executor.schedule(10ms, record("a"));
    executor.schedule(10ms, record("b")); // same time: scheduling order
    auto cancelled = executor.schedule(20ms, record("cancelled"));
    executor.schedule(50ms, record("late"));
    // Scheduled from inside the window and due inside it: runs in this advance.
    executor.schedule(15ms, [&] { executor.schedule(10ms, record("nested")); });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.pending());

    // Advancing 40ms runs a and b at 10ms (in scheduling order) and the 15ms task, which schedules
    // nested for 25ms. That is still inside the window, so nested runs, then c at 30ms. The
    // cancelled 20ms task is skipped and late at 50ms waits.
    executor.advance(40ms);
    const std::vector<std::pair<std::string, Executor::Clock::duration>> expected = {
        {"a", 10ms}, {"b", 10ms}, {"nested", 25ms}, {"c", 30ms}};
    EXPECT_EQ(ran, expected);
    // The clock stops at the end of the window, 40ms, not at the last timer's 30ms.
    EXPECT_EQ(executor.now() - start, 40ms);

    // Another 10ms brings the clock to 50ms, which runs late as the fifth task.
    executor.advance(10ms);
    ASSERT_EQ(ran.size(), 5u);
    EXPECT_EQ(ran.back().first, "late");
}

TEST(ManualExecutor, RunPendingRunsTasksPostedWhileRunningAndPostIsThreadSafe) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); });
    // The count of 3 includes the task posted from inside a running task. That task runs after
    // task 2 because it was queued behind it.
    EXPECT_EQ(executor.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i)
            executor.post([&order, i] { order.push_back(100 + i); });
    });
    poster.join();
    // The poster thread has joined, so all 1000 tasks are already queued and waitForPosted returns
    // at once.
    ASSERT_TRUE(executor.waitForPosted(1s));
    EXPECT_EQ(executor.runPending(), 1000u);
    EXPECT_EQ(order.back(), 1099);
    // runPending has emptied the queue, so waiting 1ms finds nothing and returns false.
    EXPECT_FALSE(executor.waitForPosted(1ms));
}

TEST(PollExecutor, PostFromAnotherThreadWakesABlockedLoopAndStopEndsIt) {
    PollExecutor executor;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        // The stop comes from another thread after 20ms. It must wake the blocked run, which has
        // no other way to return.
        executor.post([&] { executor.stop(); });
    });
    executor.run(); // returns only through the posted stop
    poster.join();
}

TEST(PollExecutor, TimersRunInOrderAndCancelledOnesNever) {
    PollExecutor executor;
    std::vector<std::string> ran;
    executor.schedule(30ms, [&] { ran.push_back("late"); });
    executor.schedule(5ms, [&] { ran.push_back("early"); });
    auto cancelled = executor.schedule(10ms, [&] { ran.push_back("cancelled"); });
    cancelled.cancel();

    // Only two of the three tasks ever run, so the predicate stays false and runUntil returns
    // false after 100ms. The cancelled task's due time passes without it running.
    EXPECT_FALSE(executor.runUntil([&] { return ran.size() == 3; }, 100ms));
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "late"}));
}

TEST(PollExecutor, WatchedDescriptorsReportReadinessAndUnwatchingSilencesThem) {
    PollExecutor executor;
    int first[2];
    int second[2];
    ASSERT_EQ(::pipe(first), 0);
    ASSERT_EQ(::pipe(second), 0);
    ASSERT_EQ(::write(first[1], "x", 1), 1);
    ASSERT_EQ(::write(second[1], "y", 1), 1);

    // Both are ready in the same round; whichever runs first unwatches the
    // other, which must then not be called.
    int calls = 0;
    auto onReady = [&](short revents) {
        EXPECT_TRUE(revents & POLLIN);
        ++calls;
        executor.unwatchFd(first[0]);
        executor.unwatchFd(second[0]);
    };
    executor.watchFd(first[0], POLLIN, onReady);
    executor.watchFd(second[0], POLLIN, onReady);
    executor.runFor(30ms);
    // A single call shows that a descriptor unwatched during the same round was not dispatched,
    // even though it was ready.
    EXPECT_EQ(calls, 1);

    for (int fd : {first[0], first[1], second[0], second[1]})
        ::close(fd);
}

TEST(PollExecutor, ADescriptorClosedWhileWatchedIsReportedOnceNotForever) {
    PollExecutor executor;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<short> seen;
    executor.watchFd(fds[0], POLLIN, [&](short revents) { seen.push_back(revents); });
    ::close(fds[0]);
    executor.runFor(30ms);
    EXPECT_EQ(seen, (std::vector<short>{POLLNVAL}));
    ::close(fds[1]);
}
