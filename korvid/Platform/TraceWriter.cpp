/*
 * Moves trace text from callers to files on a thread of its own. append fills per-file buffers
 * under the mutex and wakes the writer; run swaps those buffers out and writes them without the
 * lock; flush waits on a counter of appends that reached the files. The destructor stops the
 * thread only once nothing waits, then closes the file descriptors.
 */
#include "korvid/Platform/TraceWriter.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace korvid {

TraceWriter::TraceWriter(std::vector<File> files, LogSink log)
    : files_(std::move(files)), log_(std::move(log)), pending_(files_.size()) {
    for (auto& text : pending_)
        text.reserve(65536);
    // Started last, once the buffers that run uses exist.
    thread_ = std::thread([this] { run(); });
}

TraceWriter::~TraceWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeWriter_.notify_one();
    thread_.join();
    for (const auto& file : files_)
        ::close(file.fd);
}

bool TraceWriter::active() const {
    std::lock_guard lock(mutex_);
    return !failed_;
}

void TraceWriter::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queued_;
    // target is queued_ at the call: after five appends, flush waits for a batch that took all
    // five, not for later ones.
    written_.wait(lock, [&] { return failed_ || writtenCount_ >= target; });
}

bool TraceWriter::writeAll(const File& file, const std::string& text) {
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        const ssize_t n = ::write(file.fd, data, size);
        // An interrupted write is retried, a short write advances and loops, and a write of zero
        // bytes counts as EIO.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            if (log_) log_(file.name + " 쓰기 실패 (" + std::strerror(error) + ") — 이 기록을 끕니다");
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void TraceWriter::run() {
    // Swapped with the pending texts, so that both keep their capacity.
    std::vector<std::string> writing(pending_.size());
    for (std::size_t i = 0; i < writing.size(); ++i)
        writing[i].reserve(pending_[i].capacity());
    std::unique_lock lock(mutex_);
    for (;;) {
        wakeWriter_.wait(lock, [&] { return stopping_ || pendingBytes_ > 0; });
        // Reached only when stopping, because the wait wakes otherwise only with bytes pending.
        if (pendingBytes_ == 0) break; // stopping, and nothing waits
        writing.swap(pending_);
        pendingBytes_ = 0;
        const std::uint64_t batch = queued_;
        lock.unlock();
        bool ok = true;
        // Files are written in order, and the batch stops at the first failure.
        for (std::size_t i = 0; i < files_.size() && ok; ++i)
            ok = writeAll(files_[i], writing[i]);
        for (auto& text : writing)
            text.clear();
        lock.lock();
        // batch was read at the swap, so every append counted in it is now in the files.
        writtenCount_ = batch;
        if (!ok) {
            failed_ = true;
            for (auto& text : pending_)
                text.clear();
            pendingBytes_ = 0;
        }
        written_.notify_all();
        if (failed_) {
            // After a failure the thread only waits for the destructor.
            wakeWriter_.wait(lock, [&] { return stopping_; });
            break;
        }
    }
    written_.notify_all();
}

} // namespace korvid
