/*
 * Turns a pane's traffic into two pending buffers handed to TraceWriter: received bytes go
 * verbatim into the ".in" slot, and each send or resize becomes one text line in the ".marks"
 * slot, headed by the length of ".in" at that moment. Each append gives the writer an upper size
 * and a callback that fills the buffers; the callback also gets a count of bytes left out, written
 * first as a "lost" line. inOffset_ advances only inside these callbacks.
 */
#include "korvid/Platform/PaneTrace.h"

#include <algorithm>
#include <charconv>

namespace korvid {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// The largest 64-bit value has 20 digits, so the 24-byte buffer always holds the result.
void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

} // namespace

PaneTrace::PaneTrace(int inFd, int marksFd, const std::string& name, LogSink log)
    : writer_({{inFd, "pty-trace: " + name + ".in"}, {marksFd, "pty-trace: " + name + ".marks"}},
              std::move(log)) {}

// The line carries the offset before this append's bytes, e.g. after 500 bytes of ".in" with 37
// left out it reads "500\tlost 37".
void PaneTrace::noteLost(std::string& text, std::uint64_t lost) {
    if (lost == 0) return;
    appendNumber(text, inOffset_);
    text += "\tlost ";
    appendNumber(text, lost);
    text += '\n';
}

void PaneTrace::beginMark(std::string& text, std::uint64_t lost) {
    noteLost(text, lost);
    appendNumber(text, inOffset_);
    text += '\t';
}

void PaneTrace::received(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // The ".in" slot grows by exactly bytes.size(); the lost note is written before inOffset_
    // moves, so it marks where the gap sits.
    writer_.append(bytes.size(), [&](std::vector<std::string>& pending, std::uint64_t lost) {
        noteLost(pending[marks], lost);
        pending[in].append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        inOffset_ += bytes.size();
    });
}

void PaneTrace::sent(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // At most four characters a byte, and the line's head.
    writer_.append(bytes.size() * 4 + 64, [&](std::vector<std::string>& pending, std::uint64_t lost) {
        std::string& text = pending[marks];
        beginMark(text, lost);
        text += "send ";
        for (const std::uint8_t byte : bytes) {
            // Example: 'a' (0x61) is kept, a newline (0x0a) becomes "\x0a" and a backslash becomes
            // "\x5c", so a backslash in a send line always starts an escape; byte >> 4 picks the
            // high digit and byte & 15 the low one.
            if (byte >= 0x20 && byte <= 0x7e && byte != '\\') {
                text += char(byte);
            } else {
                const char escaped[4] = {'\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 15]};
                text.append(escaped, 4);
            }
        }
        text += '\n';
    });
}

void PaneTrace::resized(int cols, int rows) {
    writer_.append(96, [&](std::vector<std::string>& pending, std::uint64_t lost) {
        std::string& text = pending[marks];
        beginMark(text, lost);
        text += "resize ";
        // Negative sizes are written as 0, e.g. resized(-1, 40) gives "resize 0x40".
        appendNumber(text, std::uint64_t(std::max(cols, 0)));
        text += 'x';
        appendNumber(text, std::uint64_t(std::max(rows, 0)));
        text += '\n';
    });
}

} // namespace korvid
