// grelmark host: run a program in a pseudo-terminal under a headless
// terminal, forwarding standard input to it as typed bytes.

#include "Grelmark/Host/ChildProgram.h"
#include "Grelmark/Host/HeadlessTerminal.h"
#include "Grelmark/Host/InputForwarder.h"
#include "Grelmark/Host/PollExecutor.h"
#include "Grelmark/Tools/ToolCommon.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace grelmark::tool {

namespace {

// The terminal settings to put back if a signal ends the tool while
// standard input is in raw mode.  Written before the handlers are installed
// and only read by them.
termios savedTerminal{};
volatile sig_atomic_t rawModeActive = 0;
constexpr int restoringSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void restoreTerminalAndDie(int signal) {
    if (rawModeActive) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    // The handler was reset to the default on entry (SA_RESETHAND): the
    // signal, pending until we return, ends the tool as it would have.
    ::raise(signal);
}

// Puts a terminal on standard input into raw mode for the tool's lifetime,
// and restores it also when a signal ends the tool.
class RawStdin {
public:
    RawStdin() {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndDie;
        action.sa_flags = SA_RESETHAND;
        sigfillset(&action.sa_mask);
        // A signal the tool was started to ignore (nohup) stays ignored.
        for (int i = 0; i < int(std::size(restoringSignals)); ++i)
            if (::sigaction(restoringSignals[i], nullptr, &previous_[i]) == 0 &&
                previous_[i].sa_handler != SIG_IGN)
                ::sigaction(restoringSignals[i], &action, nullptr);
        termios raw = savedTerminal;
        ::cfmakeraw(&raw);
        rawModeActive = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        installed_ = true;
    }
    ~RawStdin() {
        if (!installed_) return;
        if (rawModeActive) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        rawModeActive = 0;
        for (int i = 0; i < int(std::size(restoringSignals)); ++i)
            ::sigaction(restoringSignals[i], &previous_[i], nullptr);
    }
    RawStdin(const RawStdin&) = delete;
    RawStdin& operator=(const RawStdin&) = delete;

private:
    struct sigaction previous_[std::size(restoringSignals)]{};
    bool installed_ = false;
};

} // namespace

int hostMain(const std::vector<std::string>& args) {
    int cols = 80, rows = 24;
    bool dump = false;
    std::string recordPath;
    std::optional<std::pair<int, int>> cellSize;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--cols") {
            if (i + 1 >= args.size() || !parseColumns(a, args[++i], cols)) return 2;
        } else if (a == "--rows") {
            if (i + 1 >= args.size() || !parseRows(a, args[++i], rows)) return 2;
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--cell-size") {
            cellSize = i + 1 < args.size() ? parseCellSize(args[++i]) : std::nullopt;
            if (!cellSize) {
                std::fputs("grelmark host: --cell-size needs WxH, e.g. 10x20\n", stderr);
                return 2;
            }
        } else if (a == "--record") {
            if (i + 1 >= args.size()) {
                std::fputs("grelmark host: --record needs a file name\n", stderr);
                return 2;
            }
            recordPath = args[++i];
        } else {
            std::fprintf(stderr, "grelmark host: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (i >= args.size()) {
        printUsage(stderr);
        return 2;
    }
    std::vector<std::string> childArgs(args.begin() + long(i) + 1, args.end());

    PollExecutor loop;
    std::optional<int> status;
    bool ended = false;
    TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    HeadlessTerminal host(loop, options, [&](std::optional<int> s) {
        status = s;
        ended = true;
        loop.stop();
    });
    // The user started the child from their own shell: it may read back what it wrote.
    host.trusted = true;
    host.titleReports = true;
    host.cellSize = cellSize;

    // Every byte the child writes, in order: a recording to replay later.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> record(nullptr, &std::fclose);
    if (!recordPath.empty()) {
        record.reset(std::fopen(recordPath.c_str(), "wb"));
        if (!record) {
            std::fprintf(stderr, "grelmark host: cannot write %s\n", recordPath.c_str());
            return 1;
        }
        // Written through at once, so that a host killed from outside still
        // leaves everything the child wrote until then.
        host.onOutput = [file = record.get()](ByteSpan bytes) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fflush(file);
        };
    }

    const std::string& program = args[i];
    auto start = std::chrono::steady_clock::now();
    if (!host.process().startProcess(resolveExecutable(program), childArgs,
                                     inheritedEnvironment(options.termName), program)) {
        std::fprintf(stderr, "grelmark host: cannot start %s\n", program.c_str());
        return 127;
    }

    RawStdin rawStdin;
    // Typed input waits in the source while the child does not read it.
    InputForwarder input(loop, host.process(), STDIN_FILENO);
    input.start();
    while (!ended)
        loop.run();
    input.stop();
    host.onOutput = nullptr;
    if (record && (std::ferror(record.get()) || std::fclose(record.release()) != 0))
        std::fprintf(stderr, "grelmark host: the recording %s is incomplete (write failed)\n",
                     recordPath.c_str());
    record.reset();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (dump) {
        auto [x, y] = host.terminal().getCursorLocation();
        std::printf("elapsed_s=%.6f\n", elapsed);
        std::printf("bytes=%llu\n", static_cast<unsigned long long>(host.bytesReceived));
        std::printf("cursor=%d,%d\n", y, std::min(x, host.terminal().cols - 1));
        dumpScreen(host.terminal(), stdout);
    }
    if (!status) return 1;
    if (WIFEXITED(*status)) return WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) return 128 + WTERMSIG(*status);
    return 1;
}

} // namespace grelmark::tool
