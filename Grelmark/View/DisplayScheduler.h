#pragma once
// When program output reaches the screen.  Output that follows the user's
// own input closely (an echo, a completion) is shown at once, so typing
// feels immediate; any other output is gathered into at most one frame per
// frame interval.  Nothing is shown while the program holds synchronized
// output; when it ends (or times out) the screen is shown at once.
//
// Only what the user sends counts as input: the terminal's own answers to
// the program (cursor reports, device attributes...) do not, or a program
// that asks questions in a loop would defeat the coalescing.

#include "Grelmark/Core/Terminal/Executor.h"

#include <chrono>
#include <functional>
#include <optional>

namespace grelmark {

class DisplayScheduler {
public:
    static constexpr std::chrono::nanoseconds interactiveWindow{150'000'000};
    static constexpr std::chrono::nanoseconds frameInterval{16'670'000};

    // `display` shows the terminal's current state; `synchronized` tells
    // whether the program holds synchronized output right now.
    DisplayScheduler(Executor& executor, std::function<void()> display, std::function<bool()> synchronized);
    ~DisplayScheduler();
    DisplayScheduler(const DisplayScheduler&) = delete;
    DisplayScheduler& operator=(const DisplayScheduler&) = delete;

    // The user sent bytes to the program (keys, paste, input method).
    void userInput();
    // The terminal was fed program output.
    void outputArrived();
    // Synchronized output ended, by the program or by its timeout.
    void synchronizedOutputEnded();
    // What drawing the last frame cost.  Coalesced frames keep at least
    // three times that apart, so that a flood of output that is expensive
    // to draw (every row shaped anew) is read rather than drawn.
    void frameCost(std::chrono::nanoseconds cost) { frameCost_ = cost; }

    bool framePending() const { return pending_.pending(); }

private:
    void displayNow();

    Executor& executor_;
    std::function<void()> display_;
    std::function<bool()> synchronized_;
    std::optional<Executor::Clock::time_point> lastUserInput_;
    Executor::Cancellable pending_;
    std::chrono::nanoseconds frameCost_{0};
};

} // namespace grelmark
