#include "Grelmark/Host/ProcessChannel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace grelmark {

namespace {

using namespace std::chrono_literals;

// Without a pidfd the I/O thread looks for the child's exit this often.
constexpr int kExitPollMs = 20;
// After the child exits, output still arriving this late comes from someone
// else holding the terminal (a background job): stop reading after this
// long a silence, or after this much more.  What the child itself wrote
// before exiting is at most the terminal's buffer, far below the cap.
constexpr int kExitQuietMs = 20;
constexpr std::size_t kAfterExitReadCap = 2 * 1024 * 1024;
// Sends smaller than this are appended to the last queued block.
constexpr std::size_t coalesceBytes = 65536;

int pollMs(std::chrono::steady_clock::duration wait) {
    using namespace std::chrono;
    if (wait <= steady_clock::duration::zero()) return 0;
    return static_cast<int>(duration_cast<milliseconds>(wait + 1ms - 1ns).count());
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

void HostDiagnostics::log(const std::string& message) {
    LocalProcess::LogSink sink;
    {
        std::lock_guard lock(mutex);
        sink = logSink;
    }
    if (sink)
        sink(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

void HostDiagnostics::dumpChunk(std::span<const std::uint8_t> chunk) {
    std::string failure;
    {
        std::lock_guard lock(mutex);
        if (!loggingDir) return;
        const std::string path = *loggingDir + "/log-" + std::to_string(logFileCounter);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        for (std::size_t done = 0; ok && done < chunk.size();) {
            const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                ok = false;
        }
        const int error = errno;
        if (fd >= 0 && ::close(fd) != 0 && ok) ok = false;
        if (ok)
            ++logFileCounter;
        else
            failure = "Got error while logging data dump to " + path + ": " + std::strerror(error);
    }
    if (!failure.empty()) log(failure);
}

ProcessChannel::ProcessChannel(LocalProcess& owner, LocalProcessDelegate& delegate, Executor& executor,
                               std::shared_ptr<HostDiagnostics> diagnostics, PtyChild child)
    : owner_(owner), delegate_(delegate), executor_(executor), diagnostics_(std::move(diagnostics)),
      pid_(child.pid), masterFd_(child.masterFd) {}

ProcessChannel::~ProcessChannel() {
    // LocalProcess always terminates its channel; this only guards against a
    // thread outliving the object it runs on.
    if (ioThread_.joinable()) stopIoThread();
    closeDescriptors();
}

bool ProcessChannel::start() {
#ifdef SYS_pidfd_open
    // Close-on-exec is implied.  Without a pidfd (old kernel) the I/O thread
    // polls waitpid instead.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool started = false;
    if (wakeFd_ >= 0) {
        // The thread blocks every signal: the host's handlers belong on its own threads.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            ioThread_ = std::thread([this] { ioLoop(); });
            started = true;
        } catch (const std::system_error& error) {
            diagnostics_->log(std::string("Could not start the process reader: ") + error.what());
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    if (!started) terminate(0ms);
    return started;
}

bool ProcessChannel::send(std::span<const std::uint8_t> data) {
    if (data.empty()) return true;
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        if (!acceptingWrites_) return false;
        auto& queue = writeStatistics_;
        if (data.size() > LocalProcess::writeQueueCapBytes - queue.queuedBytes) {
            // A child that never reads (its answers, or what is typed) must
            // not make us grow without bound.
            queue.droppedBytes += data.size();
            ++queue.droppedSends;
            return false;
        }
        ++sendCount_;
        if (writes_.empty() && !directWriting_) {
            // Nothing waits, so nothing is being written either: write at
            // once from here (a typed key reaches the program without a
            // trip through the I/O thread), without the lock, so that the
            // I/O thread reading the echo never waits for us.  Meanwhile it
            // writes nothing, and what it finds queued goes after ours.
            directWriting_ = true;
            lock.unlock();
            const std::size_t written = writeNow(data);
            lock.lock();
            directWriting_ = false;
            totalWritten_ += written;
            data = data.subspan(written);
            if (!data.empty() && acceptingWrites_) {
                // What the terminal had no room for goes first.
                writes_.emplace_front(data.begin(), data.end());
                writeOffset_ = 0;
                queue.queuedBytes += data.size();
                queue.highWaterBytes = std::max(queue.highWaterBytes, queue.queuedBytes);
            }
            wake = !writes_.empty();
        } else {
            // The I/O thread looks for writes whenever the queue was empty;
            // otherwise it is already waiting to write.
            wake = writes_.empty();
            // Small sends (answers, keys) share a block, so that what the queue
            // costs stays close to what it holds.  The front block is being
            // written without the lock and must not move.
            if (writes_.size() >= 2 && writes_.back().size() + data.size() <= coalesceBytes)
                writes_.back().insert(writes_.back().end(), data.begin(), data.end());
            else
                writes_.emplace_back(data.begin(), data.end());
            queue.queuedBytes += data.size();
            queue.highWaterBytes = std::max(queue.highWaterBytes, queue.queuedBytes);
        }
    }
    if (wake) wakeIoThread();
    return true;
}

std::size_t ProcessChannel::writeNow(std::span<const std::uint8_t> data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(masterFd_, data.data() + written, data.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Full, or an error the I/O thread reports when it tries again.
            break;
        }
    }
    return written;
}

std::size_t ProcessChannel::writeQueueRoom() const {
    std::lock_guard lock(mutex_);
    return acceptingWrites_ ? LocalProcess::writeQueueCapBytes - writeStatistics_.queuedBytes : 0;
}

void ProcessChannel::whenWritable(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    writableCallback_ = std::move(callback);
    notifyWritableLocked();
}

void ProcessChannel::notifyWritableLocked() {
    if (!writableCallback_) return;
    if (acceptingWrites_ && writeStatistics_.queuedBytes > LocalProcess::writeQueueLowWaterBytes) return;
    executor_.post([self = shared_from_this(), callback = std::move(writableCallback_)] {
        std::lock_guard callbackLock(self->callbackMutex_);
        if (!self->detached_) callback();
    });
    writableCallback_ = nullptr;
}

void ProcessChannel::dropWritesLocked() {
    acceptingWrites_ = false;
    writes_.clear();
    writeOffset_ = 0;
    writeStatistics_.queuedBytes = 0;
    notifyWritableLocked();
}

WriteQueueStatistics ProcessChannel::writeQueueStatistics() const {
    std::lock_guard lock(mutex_);
    return writeStatistics_;
}

BacklogStatistics ProcessChannel::statistics() const {
    std::lock_guard lock(mutex_);
    auto statistics = statistics_;
    statistics.pendingBytes = pendingBytes_;
    statistics.readPaused = readPaused_;
    return statistics;
}

std::uint64_t ProcessChannel::sendCount() const {
    std::lock_guard lock(mutex_);
    return sendCount_;
}

std::uint64_t ProcessChannel::totalWritten() const {
    std::lock_guard lock(mutex_);
    return totalWritten_;
}

// ---- I/O thread ----

void ProcessChannel::ioLoop() {
    std::vector<std::uint8_t> buffer(LocalProcess::readSize);
    bool endOfFile = false;
    bool exited = false;
    bool doneAfterExit = false;
    std::size_t bytesAfterExit = 0;

    for (;;) {
        bool paused = false;
        bool haveWrites = false;
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) return;
            paused = readPaused_;
            haveWrites = !writes_.empty() && !directWriting_;
        }
        if (exited && (endOfFile || doneAfterExit)) break;

        const bool wantRead = !endOfFile && !doneAfterExit && !paused;
        const short masterEvents = static_cast<short>((wantRead ? POLLIN : 0) | (haveWrites ? POLLOUT : 0));
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = pollfd{wakeFd_, POLLIN, 0};
        int masterSlot = -1;
        if (masterEvents != 0) {
            masterSlot = static_cast<int>(count);
            fds[count++] = pollfd{masterFd_, masterEvents, 0};
        }
        int pidSlot = -1;
        if (!exited && pidFd_ >= 0) {
            pidSlot = static_cast<int>(count);
            fds[count++] = pollfd{pidFd_, POLLIN, 0};
        }
        int timeout = -1;
        if (!exited && pidFd_ < 0) timeout = kExitPollMs;
        if (exited && wantRead) timeout = kExitQuietMs;

        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            diagnostics_->log(std::string("Process reader: poll failed: ") + std::strerror(errno));
            ::usleep(kExitPollMs * 1000);
            continue;
        }
        if (fds[0].revents != 0) {
            std::uint64_t value = 0;
            while (::read(wakeFd_, &value, sizeof value) > 0) {}
        }
        if (masterSlot >= 0) {
            const short revents = fds[masterSlot].revents;
            if (wantRead && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const std::size_t n = readAvailable(buffer, endOfFile);
                if (exited && (bytesAfterExit += n) > kAfterExitReadCap) doneAfterExit = true;
            }
            if (haveWrites && !endOfFile && (revents & (POLLOUT | POLLHUP | POLLERR)) != 0) writeQueued();
        }
        if (exited && wantRead && ready == 0) doneAfterExit = true;
        if (!exited && (pidFd_ < 0 || (pidSlot >= 0 && fds[pidSlot].revents != 0)) && reapIfExited()) {
            exited = true;
            // Nobody is left to read what we would write.
            std::lock_guard lock(mutex_);
            dropWritesLocked();
        }
    }
    finishFromIoThread();
}

std::size_t ProcessChannel::readAvailable(std::vector<std::uint8_t>& buffer, bool& endOfFile) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(masterFd_, buffer.data() + filled, buffer.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // EIO is how the master reports that every slave descriptor is closed.
        if (n < 0 && errno != EIO)
            diagnostics_->log("Error reading data from the child, errno=" + std::to_string(errno));
        endOfFile = true;
        break;
    }
    if (filled > 0) {
        const std::span<const std::uint8_t> chunk(buffer.data(), filled);
        diagnostics_->dumpChunk(chunk);
        enqueue(chunk);
    }
    if (endOfFile) {
        std::lock_guard lock(mutex_);
        dropWritesLocked();
    }
    return filled;
}

void ProcessChannel::enqueue(std::span<const std::uint8_t> chunk) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        backlog_.emplace_back(chunk.begin(), chunk.end());
        pendingBytes_ += chunk.size();
        statistics_.highWaterBytes = std::max(statistics_.highWaterBytes, pendingBytes_);
        if (pendingBytes_ > LocalProcess::pendingHighWaterBytes - 1 && !readPaused_) {
            readPaused_ = true;
            ++statistics_.pauses;
        }
        post = !drainScheduled_;
        drainScheduled_ = true;
    }
    if (post) executor_.post([self = shared_from_this()] { self->drain(); });
}

void ProcessChannel::writeQueued() {
    for (;;) {
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        {
            std::lock_guard lock(mutex_);
            if (writes_.empty() || directWriting_) return;
            // Only this thread removes entries, and appending to a deque keeps
            // references valid, so the front can be written without the lock.
            data = writes_.front().data() + writeOffset_;
            length = writes_.front().size() - writeOffset_;
        }
        const ssize_t n = ::write(masterFd_, data, length);
        if (n > 0) {
            std::lock_guard lock(mutex_);
            totalWritten_ += static_cast<std::uint64_t>(n);
            writeOffset_ += static_cast<std::size_t>(n);
            writeStatistics_.queuedBytes -= static_cast<std::size_t>(n);
            if (writeOffset_ == writes_.front().size()) {
                writes_.pop_front();
                writeOffset_ = 0;
            }
            notifyWritableLocked();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The terminal is full: the rest waits for POLLOUT.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return;
        diagnostics_->log("Error writing data to the child, errno=" + std::to_string(errno));
        std::lock_guard lock(mutex_);
        writeStatistics_.queuedBytes -= writes_.front().size() - writeOffset_;
        writes_.pop_front();
        writeOffset_ = 0;
        notifyWritableLocked();
    }
}

bool ProcessChannel::reapIfExited() {
    for (;;) {
        int status = 0;
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            reaped_ = true;
            exitStatus_ = status;
            return true;
        }
        if (result == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: the status went elsewhere (SIGCHLD ignored by the host).
        reaped_ = true;
        exitStatus_.reset();
        return true;
    }
}

void ProcessChannel::finishFromIoThread() {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        post = !drainScheduled_;
        drainScheduled_ = true;
    }
    if (post) executor_.post([self = shared_from_this()] { self->drain(); });
}

void ProcessChannel::wakeIoThread() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
        // A saturated counter still wakes the thread.
    }
}

// ---- delivery executor ----

void ProcessChannel::drain() {
    std::lock_guard callbackLock(callbackMutex_);
    if (detached_) return;
    const auto start = executor_.now();
    for (;;) {
        std::vector<std::uint8_t> chunk;
        bool empty = false;
        bool finished = false;
        bool resume = false;
        {
            std::lock_guard lock(mutex_);
            if (backlog_.empty()) {
                empty = true;
                finished = ended_;
                if (!finished) drainScheduled_ = false;
            } else {
                chunk = std::move(backlog_.front());
                backlog_.pop_front();
                pendingBytes_ -= chunk.size();
                if (readPaused_ && pendingBytes_ <= LocalProcess::pendingLowWaterBytes) {
                    readPaused_ = false;
                    resume = true;
                }
            }
        }
        if (resume) wakeIoThread();
        if (empty) {
            if (finished) deliverExit(exitStatus_);
            return;
        }
        if (auto* tap = owner_.byteTap()) tap->received(chunk);
        delegate_.dataReceived(chunk);
        if (detached_) return;
        if (executor_.now() - start >= LocalProcess::pendingTimeSlice) {
            // Yield so that the rest of the executor's work gets a turn.
            executor_.post([self = shared_from_this()] { self->drain(); });
            return;
        }
    }
}

void ProcessChannel::deliverExit(std::optional<int> status) {
    // The I/O thread posted the end as its last act, so this join is immediate.
    stopIoThread();
    closeDescriptors();
    running_ = false;
    detached_ = true;
    // May destroy the owner (and with it the last other reference to us,
    // which the running task still holds): touch nothing afterwards.
    delegate_.processTerminated(owner_, status);
}

void ProcessChannel::terminate(std::chrono::milliseconds grace) {
    std::lock_guard callbackLock(callbackMutex_);
    detached_ = true;
    stopIoThread();
    running_ = false;
    {
        // Sends write to the master themselves: none may reach it once closed.
        std::lock_guard lock(mutex_);
        acceptingWrites_ = false;
    }
    // Closing the master hangs the terminal up, which already ends most shells.
    closeIfOpen(masterFd_);
    if (!reaped_) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(grace)) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
            reaped_ = true;
        }
    }
    closeDescriptors();
}

bool ProcessChannel::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (reapIfExited()) return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        if (pidFd_ >= 0) {
            pollfd fd{pidFd_, POLLIN, 0};
            ::poll(&fd, 1, pollMs(left));
        } else {
            ::usleep(static_cast<useconds_t>(std::min(pollMs(left), 5) * 1000));
        }
    }
}

void ProcessChannel::stopIoThread() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wakeIoThread();
    if (ioThread_.joinable()) ioThread_.join();
}

void ProcessChannel::closeDescriptors() {
    closeIfOpen(masterFd_);
    closeIfOpen(pidFd_);
    closeIfOpen(wakeFd_);
}

} // namespace grelmark
