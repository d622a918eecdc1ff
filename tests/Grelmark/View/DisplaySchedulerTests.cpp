// When output reaches the screen: at once after the user's input, else one
// frame per interval, never inside synchronized output.

#include "Grelmark/Host/ManualExecutor.h"
#include "Grelmark/View/DisplayScheduler.h"

#include <gtest/gtest.h>

using namespace grelmark;
using namespace std::chrono_literals;

namespace {

// `ManualExecutor` moves time only when `advance` is called. `displays` counts display callbacks,
// and the scheduler reads `synchronized` through its lambda, so tests toggle it directly.
// `scheduler` is declared last so that the members it captures exist before it is built.
struct Fixture {
    ManualExecutor executor;
    int displays = 0;
    bool synchronized = false;
    DisplayScheduler scheduler{executor, [this] { displays++; }, [this] { return synchronized; }};
};

// Several arrivals give one frame after 17 ms (none at 16 ms), and no more frames follow without
// new output.
TEST(DisplayScheduler, OutputWithoutRecentInputIsCoalescedIntoOneFrame) {
    Fixture f;
    f.scheduler.outputArrived();
    f.scheduler.outputArrived();
    f.scheduler.outputArrived();
    EXPECT_EQ(f.displays, 0);
    f.executor.advance(16ms);
    EXPECT_EQ(f.displays, 0);
    f.executor.advance(1ms);
    EXPECT_EQ(f.displays, 1);
    f.executor.advance(100ms);
    EXPECT_EQ(f.displays, 1);
}

// Output exactly 150 ms after input still counts as an echo and shows at once; output 1 ms later
// waits for a 17 ms frame.
TEST(DisplayScheduler, OutputWithin150MsOfInputIsShownAtOnceAndLaterOutputIsCoalesced) {
    Fixture f;
    f.scheduler.userInput();
    f.executor.advance(150ms);
    f.scheduler.outputArrived();
    EXPECT_EQ(f.displays, 1);
    f.executor.advance(1ms);
    f.scheduler.outputArrived();
    EXPECT_EQ(f.displays, 1);
    EXPECT_TRUE(f.scheduler.framePending());
    f.executor.advance(17ms);
    EXPECT_EQ(f.displays, 2);
}

TEST(DisplayScheduler, FramesThatAreExpensiveToDrawAreSpacedOutWhileEchoesStayImmediate) {
    Fixture f;
    // A 10 ms frame cost stretches the wait to 30 ms, while output right after input still shows
    // immediately.
    f.scheduler.frameCost(10ms);
    f.scheduler.outputArrived();
    f.executor.advance(29ms);
    EXPECT_EQ(f.displays, 0);
    f.executor.advance(1ms);
    EXPECT_EQ(f.displays, 1);
    f.scheduler.userInput();
    f.scheduler.outputArrived();
    EXPECT_EQ(f.displays, 2);
}

TEST(DisplayScheduler, NothingIsShownDuringSynchronizedOutputAndTheEndShowsAtOnce) {
    Fixture f;
    f.scheduler.userInput();
    f.synchronized = true;
    f.scheduler.outputArrived();
    // Even output right after input shows nothing while synchronized output is on.
    f.executor.advance(1s);
    EXPECT_EQ(f.displays, 0);
    // A frame queued before the program began synchronized output is skipped too.
    f.synchronized = false;
    // This second advance lets the earlier window pass, so the next output is queued rather than
    // echoed. Its frame falls due during synchronized output and is dropped, and only
    // `synchronizedOutputEnded` shows it.
    f.executor.advance(1s);
    f.scheduler.outputArrived();
    f.synchronized = true;
    f.executor.advance(20ms);
    EXPECT_EQ(f.displays, 0);
    f.synchronized = false;
    f.scheduler.synchronizedOutputEnded();
    EXPECT_EQ(f.displays, 1);
}

} // namespace
