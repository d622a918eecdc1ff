#pragma once
// Forwards what arrives on a descriptor (a tool's standard input) to a child
// as typed bytes.  Reading stops while the child's write queue has no room
// for another read and starts again once it has drained, so a source that
// never ends (/dev/zero) cannot make the host grow, and nothing read is lost.

#include "Grelmark/Host/LocalProcess.h"
#include "Grelmark/Host/PollExecutor.h"

#include <cstdint>
#include <memory>

namespace grelmark {

class InputForwarder {
public:
    static constexpr std::size_t readSize = 4096;

    // Meant for the loop's thread, as is everything below.
    InputForwarder(PollExecutor& loop, LocalProcess& process, int fd);
    ~InputForwarder();
    InputForwarder(const InputForwarder&) = delete;
    InputForwarder& operator=(const InputForwarder&) = delete;

    void start();
    // Stops for good (also done at the end of input or when the child can
    // take no more).
    void stop();

    bool waitingForRoom() const { return waitingForRoom_; }
    std::uint64_t bytesForwarded() const { return bytesForwarded_; }

private:
    void readReady();
    void roomAgain();

    PollExecutor& loop_;
    LocalProcess& process_;
    const int fd_;
    bool watching_ = false;
    bool stopped_ = false;
    bool waitingForRoom_ = false;
    std::uint64_t bytesForwarded_ = 0;
    // Lets a queued "room again" call find out that we are gone.
    std::shared_ptr<InputForwarder*> self_;
};

} // namespace grelmark
