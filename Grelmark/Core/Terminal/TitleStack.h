#pragma once
// A stack of saved window or icon titles (CSI 22 t pushes, CSI 23 t pops).
// It keeps at most maxDepth entries: a push beyond that drops the oldest, so
// a program that only pushes cannot grow it without bound.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace grelmark {

class TitleStack {
public:
    static constexpr size_t maxDepth = 16;

    void push(std::string title) {
        if (entries_.size() >= maxDepth) entries_.erase(entries_.begin());
        entries_.push_back(std::move(title));
    }
    // The newest entry, removed; nothing when the stack is empty.
    std::optional<std::string> pop() {
        if (entries_.empty()) return std::nullopt;
        std::string title = std::move(entries_.back());
        entries_.pop_back();
        return title;
    }

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    // Oldest first.
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

} // namespace grelmark
