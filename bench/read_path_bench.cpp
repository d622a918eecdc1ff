// Throughput of the read path: a child floods its pseudo-terminal and the
// bytes travel through the reader thread, the backlog and the executor to a
// delegate that only counts them.

#include "Grelmark/Host/LocalProcess.h"
#include "Grelmark/Host/PollExecutor.h"
#include "Grelmark/Host/Pty.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace grelmark;

// Compares two ways of reading the output of `head -c N /dev/zero` run on a pseudo-terminal, with
// N = 64 MiB. readPath goes through LocalProcess and PollExecutor to CountingDelegate, which
// counts delivered bytes and records termination. rawPtyRead reads the master descriptor directly
// with a buffer of the same size. Each iteration starts a new child and ends when it is reported
// terminated (or after two minutes) or when reading stops. The received count must equal N,
// otherwise the run ends with an error. Throughput is reported as N per iteration.
struct CountingDelegate : LocalProcessDelegate {
    std::size_t received = 0;
    bool terminated = false;
    void processTerminated(LocalProcess&, std::optional<int>) override { terminated = true; }
    void dataReceived(std::span<const std::uint8_t> slice) override { received += slice.size(); }
    winsize getWindowSize() override { return {24, 80, 0, 0}; }
};

void readPath(benchmark::State& state) {
    // The benchmark's argument, 64 << 20 = 67,108,864 bytes.
    const auto bytes = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        PollExecutor executor;
        CountingDelegate delegate;
        LocalProcess process(delegate, executor);
        if (!process.startProcess("/usr/bin/head", {"-c", std::to_string(bytes), "/dev/zero"})) {
            state.SkipWithError("could not start the child");
            return;
        }
        // Returns once processTerminated has fired or after two minutes, whichever comes first.
        executor.runUntil([&] { return delegate.terminated; }, std::chrono::minutes(2));
        if (delegate.received != bytes) {
            state.SkipWithError("the child's output did not arrive whole");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The ceiling: the same child read straight from the master, nothing else.
void rawPtyRead(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    // Sized like LocalProcess's reads so that both paths move data in equal chunks.
    std::vector<std::uint8_t> buffer(LocalProcess::readSize);
    for (auto _ : state) {
        const std::vector<std::string> argv = {"head", "-c", std::to_string(bytes), "/dev/zero"};
        auto child =
            PseudoTerminalHelpers::forkAndExec("/usr/bin/head", argv, {}, std::nullopt, {24, 80, 0, 0});
        if (!child) {
            state.SkipWithError("could not start the child");
            return;
        }
        std::size_t received = 0;
        for (;;) {
            const ssize_t n = ::read(child->masterFd, buffer.data(), buffer.size());
            if (n > 0) {
                received += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{child->masterFd, POLLIN, 0};
                ::poll(&p, 1, -1);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // Zero or any other error ends the stream; the count check below decides whether
                // all of it arrived.
                break;
            }
        }
        ::waitpid(child->pid, nullptr, 0);
        ::close(child->masterFd);
        if (received != bytes) {
            state.SkipWithError("the child's output did not arrive whole");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

BENCHMARK(rawPtyRead)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readPath)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
