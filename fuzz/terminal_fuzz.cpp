// Feeds arbitrary bytes to a terminal in chunks chosen by the input, with
// resizes mixed in: nothing may crash, hang or grow without bound.

#include "Grelmark/Core/Terminal/Terminal.h"

#include <cstddef>
#include <cstdint>

namespace {

class NullDelegate : public grelmark::TerminalDelegate {
public:
    size_t replyBytes = 0;
    void send(grelmark::Terminal&, grelmark::ByteSpan data) override { replyBytes += data.size(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    NullDelegate delegate;
    grelmark::TerminalOptions options;
    options.cols = 2 + data[0] % 100;
    options.rows = 1 + data[1] % 40;
    options.scrollback = 50;
    grelmark::Terminal terminal(&delegate, options);
    size_t i = 2;
    while (i < size) {
        uint8_t control = data[i++];
        size_t chunk = 1 + control % 64;
        if (control == 0xFF && i + 2 <= size) {
            terminal.resize(data[i] % 120, data[i + 1] % 50);
            i += 2;
            continue;
        }
        chunk = std::min(chunk, size - i);
        terminal.feed(grelmark::ByteSpan(data + i, chunk));
        i += chunk;
    }
    // Reading the screen back must work on whatever state the input left.
    for (int row = 0; row < terminal.rows; ++row)
        (void)terminal.screenRowText(row);
    return 0;
}
