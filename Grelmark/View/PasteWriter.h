#pragma once
// What the user sends to the program, written in order without filling the
// write queue: a large paste goes in pieces as the program reads, and keys
// typed meanwhile wait behind it (never in the middle of a bracketed paste).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace grelmark {

class LocalProcess;

class PasteWriter {
public:
    // The most bytes handed to the write queue at once.
    static constexpr size_t chunkBytes = 65536;

    explicit PasteWriter(LocalProcess& process) : process_(process) {}
    ~PasteWriter();
    PasteWriter(const PasteWriter&) = delete;
    PasteWriter& operator=(const PasteWriter&) = delete;

    // Queues bytes behind anything still waiting and writes what fits.
    void write(std::span<const uint8_t> bytes);
    // Bytes not yet handed to the process.
    size_t pending() const { return pending_.size() - offset_; }
    // Told when everything waiting has been handed over.
    std::function<void()> onDrained;

private:
    void pump(bool woken);

    LocalProcess& process_;
    std::vector<uint8_t> pending_;
    size_t offset_ = 0;
    bool waiting_ = false;
    // Set while this writer lives; callbacks posted earlier check it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace grelmark
