/*
 * Keeps one process-wide table of reference-counted strings, with every call under one mutex.
 * `lookup` shares the code of an equal value, or takes the most recently freed code, else appends
 * one up to the largest `TinyAtomCode`. `release` counts down and, at zero, drops the value from
 * `byValue_` and pushes the code onto `freeCodes_`. A reference count of zero marks a free code.
 */
#include "Grelmark/Core/Screen/TinyAtom.h"

#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace grelmark {

namespace {

class AtomTable {
public:
    // The value is copied into the entry and then moved into the map key.
    std::optional<TinyAtomCode> lookup(std::string value) {
        std::lock_guard lock(mutex_);
        if (auto found = byValue_.find(value); found != byValue_.end()) {
            // A saturated count pins the entry rather than wrapping to "free".
            uint32_t& references = entries_[found->second].references;
            if (references < std::numeric_limits<uint32_t>::max()) references++;
            return found->second;
        }
        TinyAtomCode code;
        if (!freeCodes_.empty()) {
            code = freeCodes_.back();
            freeCodes_.pop_back();
        } else if (entries_.size() <= maxCode) {
            code = TinyAtomCode(entries_.size());
            entries_.emplace_back();
        } else {
            return std::nullopt;
        }
        entries_[code] = Entry{value, 1};
        byValue_.emplace(std::move(value), code);
        return code;
    }

    std::optional<std::string> target(TinyAtomCode code) {
        std::lock_guard lock(mutex_);
        if (code == 0 || code >= entries_.size() || entries_[code].references == 0) return std::nullopt;
        return entries_[code].value;
    }

    void release(TinyAtomCode code) {
        std::lock_guard lock(mutex_);
        if (code == 0 || code >= entries_.size() || entries_[code].references == 0) return;
        Entry& entry = entries_[code];
        // A saturated count is never decremented, so that code stays taken for the life of the
        // process.
        if (entry.references == std::numeric_limits<uint32_t>::max()) return;
        if (--entry.references > 0) return;
        // Erased while the entry still holds the string, since the map is keyed on it.
        byValue_.erase(entry.value);
        entry.value = std::string();
        freeCodes_.push_back(code);
    }

private:
    static constexpr size_t maxCode = std::numeric_limits<TinyAtomCode>::max();

    struct Entry {
        std::string value;
        uint32_t references = 0;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_ = std::vector<Entry>(1); // slot 0 stands for "no atom"
    std::vector<TinyAtomCode> freeCodes_;
    std::unordered_map<std::string, TinyAtomCode> byValue_;
};

AtomTable& table() {
    // Built on first use; C++ makes this initialisation thread-safe.
    static AtomTable instance;
    return instance;
}

} // namespace

std::optional<TinyAtomCode> TinyAtom::lookup(std::string value) {
    return table().lookup(std::move(value));
}

std::optional<std::string> TinyAtom::target(TinyAtomCode code) {
    return table().target(code);
}

void TinyAtom::release(TinyAtomCode code) {
    table().release(code);
}

} // namespace grelmark
