#pragma once
// A child program on a pseudo-terminal: what it writes reaches the delegate
// on the delivery executor, what we send is written to it in order, and its
// exit is reported once everything it wrote before exiting was delivered.

#include "Grelmark/Core/Terminal/Executor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <vector>

namespace grelmark {

class LocalProcess;
class ProcessChannel;
struct HostDiagnostics;

// Called on the delivery executor, never after LocalProcess::terminate() or
// the process's destruction.
class LocalProcessDelegate {
public:
    virtual ~LocalProcessDelegate() = default;
    // The child has exited and all its output was delivered.  `exitStatus`
    // is the waitpid status word (use WIFEXITED/WEXITSTATUS...), none when
    // the status could not be collected.  The delegate may destroy or
    // restart `source` from here.
    virtual void processTerminated(LocalProcess& source, std::optional<int> exitStatus) = 0;
    virtual void dataReceived(std::span<const std::uint8_t> slice) = 0;
    // Asked once, when the child is started.
    virtual winsize getWindowSize() = 0;
};

// Sees, in order, every byte the child wrote (before the delegate does),
// every byte queued for it, and each terminal size it was given, the first
// at the start.  Called on the delivery executor; it must not block.
class ByteTap {
public:
    virtual ~ByteTap() = default;
    virtual void received(std::span<const std::uint8_t> bytes) = 0;
    virtual void sent(std::span<const std::uint8_t> bytes) = 0;
    virtual void resized(const winsize& size) = 0;
};

struct BacklogStatistics {
    std::size_t highWaterBytes = 0; // the most bytes ever waiting for delivery
    std::size_t pauses = 0;         // how often reading stopped because of the backlog
    std::size_t pendingBytes = 0;   // waiting for delivery now
    bool readPaused = false;        // reading stopped now
};

// What waits to be written to the child.  The queue holds at most
// LocalProcess::writeQueueCapBytes; a send that does not fit is dropped
// whole (a program that never reads its terminal loses nothing it would
// read), and a source of typed input waits for room instead (whenWritable).
struct WriteQueueStatistics {
    std::size_t queuedBytes = 0;    // waiting now
    std::size_t highWaterBytes = 0; // the most ever waiting
    std::uint64_t droppedBytes = 0; // refused because the queue was full
    std::uint64_t droppedSends = 0;
};

// All members are meant for the delivery executor's thread.
class LocalProcess {
public:
    static constexpr std::size_t readSize = 131072;
    static constexpr std::chrono::nanoseconds pendingTimeSlice{4'000'000};
    // Reading stops when more than pendingHighWaterBytes - 1 bytes wait for
    // delivery and starts again at pendingLowWaterBytes or less.
    static constexpr std::size_t pendingHighWaterBytes = 4194304;
    static constexpr std::size_t pendingLowWaterBytes = 1048576;
    // At most this many bytes wait to be written to the child; a source that
    // waited for room is called again once no more than writeQueueLowWaterBytes
    // wait.
    static constexpr std::size_t writeQueueCapBytes = 4194304;
    static constexpr std::size_t writeQueueLowWaterBytes = 1048576;
    // How long terminate() lets the child end on SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds terminateGracePeriod{500};

    using LogSink = std::function<void(const std::string& message)>;

    LocalProcess(LocalProcessDelegate& delegate, Executor& deliveryExecutor);
    // Terminates a running child (see terminate()).
    ~LocalProcess();
    LocalProcess(const LocalProcess&) = delete;
    LocalProcess& operator=(const LocalProcess&) = delete;

    // Starts `executable` (a path; no PATH search) with argv
    // [execName or executable] + args, in `currentDirectory` when given.
    // Without `environment` the child gets
    // getEnvironmentVariables("xterm-256color", true).  Does nothing while
    // running.  Returns whether a child was started; an executable that
    // cannot be run still starts a child, which exits with status 127.
    bool startProcess(const std::string& executable, const std::vector<std::string>& args = {},
                      const std::optional<std::vector<std::string>>& environment = std::nullopt,
                      const std::optional<std::string>& execName = std::nullopt,
                      const std::optional<std::string>& currentDirectory = std::nullopt);

    // Queues bytes for the child; they are written in order, whole, however
    // slowly the child reads.  Ignored when not running; dropped whole (false)
    // when they do not fit in the write queue.
    bool send(std::span<const std::uint8_t> data);
    // Room left in the write queue (0 when not running).
    std::size_t writeQueueRoom() const;
    // Calls `callback` once on the delivery executor when no more than
    // writeQueueLowWaterBytes wait (at once, posted, when that is so already),
    // or when the child can take no more input at all.  Replaces an earlier
    // callback that has not run; never called after terminate().
    void whenWritable(std::function<void()> callback);

    // Stops delivering, closes the terminal, sends SIGTERM, and SIGKILL after
    // terminateGracePeriod; the child is always reaped.  The delegate is not
    // called any more.
    void terminate();

    // True from a successful start until processTerminated or terminate().
    bool running() const;
    pid_t shellPid() const { return shellPid_; }
    // The pseudo-terminal's master descriptor while running, else -1.
    int childFd() const;
    // Rows, columns and pixel sizes; ignored when not running.
    void setWindowSize(const winsize& size);

    // Set before the start; none: nothing is tapped.
    void setByteTap(std::shared_ptr<ByteTap> tap) { tap_ = std::move(tap); }
    ByteTap* byteTap() const { return tap_.get(); }

    // When set, every chunk read is also written to "<directory>/log-N".
    void setHostLogging(std::optional<std::string> directory);
    // Receives diagnostics (write errors, dump-file errors); called on the
    // process's I/O thread.  Standard error when unset.
    void setLogSink(LogSink sink);

    BacklogStatistics backlogStatistics() const;
    WriteQueueStatistics writeQueueStatistics() const;
    std::uint64_t sendCount() const;
    // Bytes written to the child so far.
    std::uint64_t totalWritten() const;

private:
    LocalProcessDelegate& delegate_;
    Executor& executor_;
    std::shared_ptr<HostDiagnostics> diagnostics_;
    std::shared_ptr<ProcessChannel> channel_;
    std::shared_ptr<ByteTap> tap_;
    pid_t shellPid_ = 0;
};

} // namespace grelmark
