#pragma once
// The live side of one started LocalProcess.  An I/O thread reads the
// pseudo-terminal, writes queued input and watches for the child's exit;
// read chunks wait in a bounded backlog and reach the delegate on the
// delivery executor in short time slices.  The channel is shared with the
// tasks it posts, so a task that runs after the LocalProcess went away finds
// the channel detached and does nothing.

#include "Grelmark/Host/LocalProcess.h"
#include "Grelmark/Host/Pty.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace grelmark {

// Settings that outlive a single run: shared by a LocalProcess and its
// channels, read on the I/O thread.
struct HostDiagnostics {
    std::mutex mutex;
    std::optional<std::string> loggingDir;
    std::uint64_t logFileCounter = 0;
    LocalProcess::LogSink logSink;

    void log(const std::string& message);
    void dumpChunk(std::span<const std::uint8_t> chunk);
};

class ProcessChannel : public std::enable_shared_from_this<ProcessChannel> {
public:
    ProcessChannel(LocalProcess& owner, LocalProcessDelegate& delegate, Executor& executor,
                   std::shared_ptr<HostDiagnostics> diagnostics, PtyChild child);
    ~ProcessChannel();
    ProcessChannel(const ProcessChannel&) = delete;
    ProcessChannel& operator=(const ProcessChannel&) = delete;

    // Starts the I/O thread; on failure the child is killed and reaped.
    bool start();
    bool send(std::span<const std::uint8_t> data);
    std::size_t writeQueueRoom() const;
    void whenWritable(std::function<void()> callback);
    // Detaches from the delegate, stops the I/O thread, then ends and reaps
    // the child (SIGTERM, SIGKILL after `grace`).
    void terminate(std::chrono::milliseconds grace);

    bool running() const { return running_; }
    int masterFd() const { return masterFd_; }

    BacklogStatistics statistics() const;
    WriteQueueStatistics writeQueueStatistics() const;
    std::uint64_t sendCount() const;
    std::uint64_t totalWritten() const;

private:
    // I/O thread.
    void ioLoop();
    // Reads until the buffer is full or nothing is left; returns the bytes read.
    std::size_t readAvailable(std::vector<std::uint8_t>& buffer, bool& endOfFile);
    void enqueue(std::span<const std::uint8_t> chunk);
    void writeQueued();
    // Writes what the terminal takes now, without waiting; called without
    // the lock, with directWriting_ set and the queue empty.
    std::size_t writeNow(std::span<const std::uint8_t> data);
    // Collects the child's status when it has exited; true once it has.
    bool reapIfExited();
    void finishFromIoThread();

    // Delivery executor.
    void drain();
    void deliverExit(std::optional<int> status);
    void stopIoThread();
    void closeDescriptors();
    bool waitForExit(std::chrono::milliseconds timeout);

    void wakeIoThread();
    // Posts the whenWritable callback when it is due (mutex_ held).
    void notifyWritableLocked();
    // Forgets what waits to be written: nobody is left to read it (mutex_ held).
    void dropWritesLocked();
    void postDrainLocked(std::unique_lock<std::mutex>& lock);

    LocalProcess& owner_;
    LocalProcessDelegate& delegate_;
    Executor& executor_;
    std::shared_ptr<HostDiagnostics> diagnostics_;
    const pid_t pid_;
    int masterFd_;
    int pidFd_ = -1;
    int wakeFd_ = -1;
    std::thread ioThread_;
    std::atomic<bool> running_{true};

    // Held around every delegate call; terminate() takes it to set detached_,
    // so no call starts (or is still running on another thread) afterwards.
    // Recursive because the delegate may terminate from inside a call.
    std::recursive_mutex callbackMutex_;
    bool detached_ = false;

    // Set by the I/O thread; read by others only after it was joined.
    bool reaped_ = false;
    std::optional<int> exitStatus_;

    mutable std::mutex mutex_; // guards everything below
    std::deque<std::vector<std::uint8_t>> backlog_;
    std::size_t pendingBytes_ = 0;
    bool drainScheduled_ = false;
    bool readPaused_ = false;
    bool ended_ = false;
    BacklogStatistics statistics_;
    std::deque<std::vector<std::uint8_t>> writes_;
    std::size_t writeOffset_ = 0;
    WriteQueueStatistics writeStatistics_;
    std::function<void()> writableCallback_;
    bool acceptingWrites_ = true;
    // A send is writing to the master itself: the I/O thread writes nothing.
    bool directWriting_ = false;
    bool stopRequested_ = false;
    std::uint64_t sendCount_ = 0;
    std::uint64_t totalWritten_ = 0;
};

} // namespace grelmark
