#pragma once
// Writes diagnostic traces without making their source wait: the source
// appends to memory under a short lock, and a thread of the writer's own
// writes what waits to the files in chunks.  A failed write turns the
// trace off with one log line; the source never sees an error.  At most
// maxPendingBytes wait; what comes beyond is left out and counted.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvid {

class TraceWriter {
public:
    using LogSink = std::function<void(const std::string&)>;
    static constexpr std::size_t maxPendingBytes = 16u << 20;

    struct File {
        int fd;           // open for writing; closed by the writer
        std::string name; // for log lines
    };

    TraceWriter(std::vector<File> files, LogSink log);
    // Writes what still waits, then closes the files.
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Calls `fill(pending, lost)` under the lock, where pending[i] is the
    // text waiting for file i and `lost` the bytes left out since the last
    // call; skipped while the trace is off or when `bytes` more would pass
    // the bound (they are then counted).
    template <class Fill>
    void append(std::size_t bytes, Fill&& fill) {
        std::lock_guard lock(mutex_);
        if (failed_) return;
        if (pendingBytes_ + bytes > maxPendingBytes) {
            lost_ += bytes;
            return;
        }
        const std::uint64_t lost = std::exchange(lost_, 0);
        fill(pending_, lost);
        pendingBytes_ = 0;
        for (const auto& text : pending_)
            pendingBytes_ += text.size();
        ++queued_;
        wakeWriter_.notify_one();
    }

    // False once a write failed.
    bool active() const;
    // Returns once everything appended so far is written (or the trace is off).
    void flush();

private:
    void run();
    bool writeAll(const File& file, const std::string& text);

    std::vector<File> files_;
    LogSink log_;
    mutable std::mutex mutex_;
    std::condition_variable wakeWriter_;
    std::condition_variable written_;
    std::vector<std::string> pending_;
    std::size_t pendingBytes_ = 0;
    std::uint64_t lost_ = 0;
    std::uint64_t queued_ = 0;
    std::uint64_t writtenCount_ = 0;
    bool failed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace korvid
