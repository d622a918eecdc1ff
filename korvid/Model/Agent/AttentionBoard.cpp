/*
 * Follows the AttentionCenter's marks and adds to each marked pane the time it got its mark and
 * its last message. Every read and write calls sync first, which makes records_ match
 * center_.leafKinds(). After that the change is applied to both. Display helpers format the title
 * count, the age and a one-line message.
 */
#include "korvid/Model/Agent/AttentionBoard.h"

#include <algorithm>
#include <cstdint>

namespace korvid {

AttentionBoard::AttentionBoard(AttentionCenter& center, Clock clock)
    : center_(center), clock_(std::move(clock)) {}

void AttentionBoard::mark(const Uuid& leafID, AttentionKind kind, std::string message) {
    // Syncing first means a pane cleared in the center directly starts fresh here, instead of
    // keeping an old record's time.
    sync();
    auto now = clock_();
    // A new record starts now. For an existing one, only a higher kind resets since, so waiting
    // after done restarts the clock but done again keeps it.
    auto [it, inserted] = records_.try_emplace(leafID, Record{kind, now, {}});
    Record& record = it->second;
    if (!inserted && kind > record.kind) {
        record.kind = kind;
        record.since = now;
    }
    // A lower mark (done after waiting) does not lower the pane's mark, but
    // its message is the agent's latest word.
    if (!message.empty()) record.message = std::move(message);
    center_.mark(leafID, kind);
}

void AttentionBoard::clear(const Uuid& leafID) {
    records_.erase(leafID);
    center_.clear({leafID});
}

void AttentionBoard::sync() {
    const auto& marks = center_.leafKinds();
    // Drops records for panes the center no longer marks, for example those cleared through
    // center_.clear elsewhere.
    std::erase_if(records_, [&](const auto& entry) { return !marks.contains(entry.first); });
    auto now = clock_();
    for (const auto& [id, kind] : marks) {
        auto [it, inserted] = records_.try_emplace(id, Record{kind, now, {}});
        // A kind that differs from the record means the center's mark changed between syncs; since
        // restarts then.
        if (!inserted && it->second.kind != kind) {
            it->second.kind = kind;
            it->second.since = now;
        }
    }
}

std::vector<AttentionEntry> AttentionBoard::entries() {
    sync();
    std::vector<AttentionEntry> out;
    out.reserve(records_.size());
    for (const auto& [id, record] : records_)
        out.push_back({id, record.kind, record.since, record.message});
    std::sort(out.begin(), out.end(), [](const AttentionEntry& a, const AttentionEntry& b) {
        if (a.kind != b.kind) return a.kind > b.kind; // waiting first
        if (a.since != b.since) return a.since < b.since;
        return a.leafID < b.leafID; // a stable order for equal times
    });
    return out;
}

// Counts from the center directly, without sync, so it can be const and still match the tab bar's
// marks.
int AttentionBoard::waitingCount() const {
    const auto& marks = center_.leafKinds();
    return static_cast<int>(std::count_if(marks.begin(), marks.end(),
                                          [](const auto& m) { return m.second == AttentionKind::waiting; }));
}

std::string AttentionBoard::windowTitle(std::string_view base, int waiting) {
    if (waiting <= 0) return std::string(base);
    return "(" + std::to_string(waiting) + ") " + std::string(base);
}

std::string AttentionBoard::ago(std::chrono::system_clock::duration elapsed) {
    using namespace std::chrono;
    // Whole units, rounded down: 119 s gives "1분 전", 7199 s gives "1시간 전". A negative elapsed time
    // falls under the first case.
    auto seconds = duration_cast<std::chrono::seconds>(elapsed).count();
    if (seconds < 60) return "방금"; // also a clock that went back
    if (seconds < 3600) return std::to_string(seconds / 60) + "분 전";
    if (seconds < 86400) return std::to_string(seconds / 3600) + "시간 전";
    return std::to_string(seconds / 86400) + "일 전";
}

std::string AttentionBoard::oneLine(std::string_view message, std::size_t maxCharacters) {
    std::string out;
    std::size_t characters = 0;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < message.size();) {
        const auto byte = static_cast<std::uint8_t>(message[i]);
        if (byte < 0x20 || byte == 0x7f || byte == ' ') {
            // Every control byte, DEL and space only sets a pending space, and only after
            // something has been written. Runs collapse to one, and leading and trailing ones are
            // dropped.
            pendingSpace = !out.empty();
            ++i;
            continue;
        }
        // The lead byte gives the UTF-8 sequence length. A stray continuation byte counts as one
        // character, and min keeps a sequence cut short at the end inside the string.
        std::size_t length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        length = std::min(length, message.size() - i);
        // Checked before each visible character, counting the space it would bring. With
        // maxCharacters 3, "abcd" gives "abc…". The ellipsis appears only when visible text is
        // left over.
        if (characters + (pendingSpace ? 1 : 0) >= maxCharacters) {
            out += "…";
            return out;
        }
        if (pendingSpace) {
            out += ' ';
            ++characters;
            pendingSpace = false;
        }
        out.append(message.substr(i, length));
        ++characters;
        i += length;
    }
    return out;
}

} // namespace korvid
