#include "Grelmark/Host/InputForwarder.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace grelmark {

InputForwarder::InputForwarder(PollExecutor& loop, LocalProcess& process, int fd)
    : loop_(loop), process_(process), fd_(fd), self_(std::make_shared<InputForwarder*>(this)) {}

InputForwarder::~InputForwarder() {
    *self_ = nullptr;
    stop();
}

void InputForwarder::start() {
    if (stopped_ || watching_) return;
    watching_ = true;
    loop_.watchFd(fd_, POLLIN, [this](short) { readReady(); });
}

void InputForwarder::stop() {
    stopped_ = true;
    waitingForRoom_ = false;
    if (watching_) loop_.unwatchFd(fd_);
    watching_ = false;
}

void InputForwarder::readReady() {
    if (process_.writeQueueRoom() < readSize) {
        // Leave the rest in the source until the child has caught up.
        loop_.unwatchFd(fd_);
        watching_ = false;
        waitingForRoom_ = true;
        process_.whenWritable([weak = std::weak_ptr<InputForwarder*>(self_)] {
            if (auto self = weak.lock(); self && *self) (*self)->roomAgain();
        });
        return;
    }
    std::uint8_t buffer[readSize];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
        bytesForwarded_ += static_cast<std::uint64_t>(n);
        process_.send(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        stop(); // end of input: the child keeps running
    }
}

void InputForwarder::roomAgain() {
    if (stopped_) return;
    waitingForRoom_ = false;
    // Called without room only when the child can take no more input.
    if (process_.writeQueueRoom() < readSize) {
        stop();
        return;
    }
    start();
}

} // namespace grelmark
