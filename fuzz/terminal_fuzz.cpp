// Feeds arbitrary bytes to two terminals, one a whole stretch at a time and
// the other byte by byte, with the same resizes between stretches: nothing
// may crash, hang or grow without bound, and both must end in the same
// state (screen text and renditions, cursor, modes, title) with the same
// replies.  The first two bytes give the size; 0xFF and the two bytes after
// it are a resize.

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Terminal/TerminalStateText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class ReplyDelegate : public grelmark::TerminalDelegate {
public:
    std::string replies;
    void send(grelmark::Terminal&, grelmark::ByteSpan data) override {
        // Bounded: a flood of queries must not grow the log without end.
        if (replies.size() < (1u << 20)) replies.append(data.begin(), data.end());
    }
};

struct Fed {
    ReplyDelegate delegate;
    grelmark::Terminal terminal;
    explicit Fed(const grelmark::TerminalOptions& options) : terminal(&delegate, options) {}
    std::string state() const { return grelmark::TerminalStateText::describe(terminal, delegate.replies); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    grelmark::TerminalOptions options;
    options.cols = 2 + data[0] % 100;
    options.rows = 1 + data[1] % 40;
    options.scrollback = 50;
    Fed whole(options), bytewise(options);
    size_t i = 2;
    while (i < size) {
        if (data[i] == 0xFF) {
            if (i + 3 > size) break;
            whole.terminal.resize(data[i + 1] % 120, data[i + 2] % 50);
            bytewise.terminal.resize(data[i + 1] % 120, data[i + 2] % 50);
            i += 3;
            continue;
        }
        size_t end = i;
        while (end < size && data[end] != 0xFF)
            ++end;
        whole.terminal.feed(grelmark::ByteSpan(data + i, end - i));
        for (; i < end; ++i)
            bytewise.terminal.feed(grelmark::ByteSpan(data + i, 1));
    }
    const std::string a = whole.state(), b = bytewise.state();
    if (a != b) {
        std::fprintf(stderr, "fed whole:\n%s\nfed byte by byte:\n%s\n", a.c_str(), b.c_str());
        std::abort();
    }
    return 0;
}
