// grelmark replay: feed a recorded byte stream to a headless terminal and
// report how long feeding took, optionally with the final screen and replies.

#include "Grelmark/Tools/ToolCommon.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace grelmark::tool {

namespace {

class RecordingDelegate : public TerminalDelegate {
public:
    std::vector<uint8_t> replies;
    void send(Terminal&, ByteSpan data) override { replies.insert(replies.end(), data.begin(), data.end()); }
};

} // namespace

int replayMain(const std::vector<std::string>& args) {
    int cols = 80, rows = 24, scrollback = 10000;
    bool dump = false, replies = false;
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](int& out) { return i + 1 < args.size() && parseCount(a, args[++i], out); };
        if (a == "--cols") {
            if (!value(cols)) return 2;
        } else if (a == "--rows") {
            if (!value(rows)) return 2;
        } else if (a == "--scrollback") {
            if (!value(scrollback)) return 2;
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--replies") {
            replies = true;
        } else if (file.empty() && (a.empty() || a[0] != '-' || a == "-")) {
            file = a;
        } else {
            std::fprintf(stderr, "grelmark replay: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs("usage: grelmark replay [--cols C] [--rows R] [--scrollback N] [--dump] [--replies] FILE\n", stderr);
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "grelmark replay: cannot read %s\n", file.c_str());
        return 1;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    options.scrollback = scrollback;
    RecordingDelegate delegate;
    Terminal terminal(&delegate, options);

    constexpr size_t chunk = 64 * 1024;
    auto start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < data.size(); offset += chunk)
        terminal.feed(ByteSpan(data.data() + offset, std::min(chunk, data.size() - offset)));
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    auto [x, y] = terminal.getCursorLocation();
    std::printf("elapsed_s=%.6f\n", elapsed);
    std::printf("bytes=%zu\n", data.size());
    std::printf("cursor=%d,%d\n", y, x);
    if (dump) dumpScreen(terminal, stdout);
    if (replies) {
        std::fputs("--- replies ---\n", stdout);
        std::string text = escapeBytes(delegate.replies);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

} // namespace grelmark::tool
