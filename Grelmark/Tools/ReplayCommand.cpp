// grelmark replay: feed a recorded byte stream to a headless terminal and
// report how long feeding took, optionally with the final screen and replies.

#include "Grelmark/Core/Terminal/TerminalStateText.h"
#include "Grelmark/Tools/ReplayPicture.h"
#include "Grelmark/Tools/ToolCommon.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace grelmark::tool {

namespace {

// Stands in for the program the bytes were recorded from. It keeps every reply the terminal sends
// and answers yes to the trust and checksum queries.
class RecordingDelegate : public TerminalDelegate {
public:
    std::vector<uint8_t> replies;
    // Replies are appended in the order they were sent, across all feed calls.
    void send(Terminal&, ByteSpan data) override { replies.insert(replies.end(), data.begin(), data.end()); }
    // A replay answers as `grelmark host` did when the bytes were recorded.
    bool isProcessTrusted(Terminal&) override { return true; }
    bool screenChecksumsAllowed(Terminal&) override { return true; }
    // Pictures are cut for the cell size they were recorded with.
    std::optional<std::pair<int, int>> cellSize;
    // This is nullopt unless --cell-size was given.
    std::optional<std::pair<int, int>> cellSizeInPixels(Terminal&) override { return cellSize; }
};

// Reads the whole file straight into an uninitialised block: the read runs
// under the same instruction counter as the feeding, so it must not copy.
bool readFile(const std::string& path, std::unique_ptr<uint8_t[]>& data, size_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The call fails only when fstat fails or reports a negative size.
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0;
    size = ok ? size_t(st.st_size) : 0;
    if (ok) {
        // At least one byte is allocated, so an empty file still gets a block.
        data.reset(new uint8_t[size ? size : 1]);
        size_t done = 0;
        while (ok && done < size) {
            ssize_t n = ::read(fd, data.get() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error stops the loop early. The call then still returns true,
            // with size cut down to the bytes actually read.
            if (n <= 0) break;
            done += size_t(n);
        }
        size = done;
    }
    ::close(fd);
    return ok;
}

} // namespace

int replayMain(const std::vector<std::string>& args) {
    int cols = 80, rows = 24, scrollback = 10000;
    bool dump = false, replies = false, state = false;
    std::string file;
    PictureOptions picture;
    std::optional<std::pair<int, int>> cellSize;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The lambda moves i on to the value only when one exists; otherwise it yields false.
        auto value = [&](int& out) { return i + 1 < args.size() && parseCount(a, args[++i], out); };
        if (a == "--cols") {
            if (i + 1 >= args.size() || !parseColumns(a, args[++i], cols)) return 2;
        } else if (a == "--rows") {
            if (i + 1 >= args.size() || !parseRows(a, args[++i], rows)) return 2;
        } else if (a == "--scrollback") {
            if (!value(scrollback)) return 2;
        } else if (a == "--cell-size") {
            cellSize = i + 1 < args.size() ? parseCellSize(args[++i]) : std::nullopt;
            if (!cellSize) {
                std::fputs("grelmark replay: --cell-size needs WxH, e.g. 10x20\n", stderr);
                return 2;
            }
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--replies") {
            replies = true;
        } else if (a == "--state") {
            state = true;
        } else if ((a == "--png" || a == "--font" || a == "--size") && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (a == "--png")
                picture.path = v;
            else if (a == "--font")
                picture.families.push_back(v);
            else if (!(std::istringstream(v) >> picture.pointSize) || picture.pointSize <= 0)
                return 2;
        } else if (file.empty() && (a.empty() || a[0] != '-' || a == "-")) {
            file = a;
        } else {
            std::fprintf(stderr, "grelmark replay: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs("usage: grelmark replay [--cols C] [--rows R] [--scrollback N] [--cell-size WxH] [--dump] "
                   "[--replies]\n"
                   "                       [--state]\n"
                   "                       [--png OUT.png [--font F]... [--size PT]] FILE\n",
                   stderr);
        return 2;
    }
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    if (!readFile(file, data, size)) {
        std::fprintf(stderr, "grelmark replay: cannot read %s\n", file.c_str());
        return 1;
    }

    TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    options.scrollback = scrollback;
    RecordingDelegate delegate;
    delegate.cellSize = cellSize;
    Terminal terminal(&delegate, options);

    // Data is fed in 64 KiB chunks. For example, 150000 bytes go in as 65536, 65536 and 18928.
    constexpr size_t chunk = 64 * 1024;
    // Only the feeding is timed; reading the file happens before this point.
    auto start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < size; offset += chunk)
        terminal.feed(ByteSpan(data.get() + offset, std::min(chunk, size - offset)));
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // With --state, only the state text is written; the other outputs and the picture are skipped.
    if (state) {
        // Only the state text, so that it can be committed as a recording's expectation.
        std::string text = TerminalStateText::describe(
            terminal, std::string_view(reinterpret_cast<const char*>(delegate.replies.data()),
                                       delegate.replies.size()));
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        // _Exit runs no destructors or atexit handlers, so stdout has to be flushed by hand first.
        std::_Exit(0);
    }
    auto [x, y] = terminal.getCursorLocation();
    std::printf("elapsed_s=%.6f\n", elapsed);
    std::printf("bytes=%zu\n", size);
    // The cursor is printed as row then column. The column is clamped so that a cursor past the
    // last column reports the last column.
    std::printf("cursor=%d,%d\n", y, std::min(x, terminal.cols - 1));
    if (dump) dumpScreen(terminal, stdout);
    if (replies) {
        std::fputs("--- replies ---\n", stdout);
        std::string text = escapeBytes(delegate.replies);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    // If the picture fails, the output already printed is flushed and the exit status is 1.
    if (!picture.path.empty() && !writeReplayPicture(terminal, picture)) {
        std::fflush(stdout);
        std::_Exit(1);
    }
    // The process ends here: leave tearing down the scrollback to the system.
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace grelmark::tool
