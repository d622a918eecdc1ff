/*
 * Runs one child on a pseudo-terminal through a ProcessChannel, which is created on each
 * successful start and kept afterwards. Most calls forward to that channel only while it is
 * running, while statistics still read a channel whose child has ended. The diagnostics object is
 * shared with the channel, and its setters lock it because the channel's I/O thread reads it.
 */
#include "Grelmark/Host/LocalProcess.h"

#include "Grelmark/Host/Environment.h"
#include "Grelmark/Host/ProcessChannel.h"
#include "Grelmark/Host/Pty.h"

namespace grelmark {

LocalProcess::LocalProcess(LocalProcessDelegate& delegate, Executor& deliveryExecutor)
    : delegate_(delegate), executor_(deliveryExecutor), diagnostics_(std::make_shared<HostDiagnostics>()) {}

LocalProcess::~LocalProcess() {
    terminate();
}

bool LocalProcess::startProcess(const std::string& executable, const std::vector<std::string>& args,
                                const std::optional<std::vector<std::string>>& environment,
                                const std::optional<std::string>& execName,
                                const std::optional<std::string>& currentDirectory) {
    // A second start while a child runs is refused, not queued.
    if (running()) return false;
    // The delegate is asked for the size only here; later changes arrive through setWindowSize.
    const winsize size = delegate_.getWindowSize();

    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    // argv[0] is execName when given, else the executable path itself.
    argv.push_back(execName.value_or(executable));
    argv.insert(argv.end(), args.begin(), args.end());
    // Without an explicit environment the child gets the fixed minimal one, not this process's
    // environment.
    const auto env = environment ? *environment : getEnvironmentVariables("xterm-256color", true);

    const auto child = PseudoTerminalHelpers::forkAndExec(executable, argv, env, currentDirectory, size);
    // On either failure, channel_ and shellPid_ keep their earlier values.
    if (!child) return false;
    auto channel = std::make_shared<ProcessChannel>(*this, delegate_, executor_, diagnostics_, *child);
    if (!channel->start()) return false;
    channel_ = std::move(channel);
    shellPid_ = child->pid;
    // The tap's first resize carries the starting size, before any bytes.
    if (tap_) tap_->resized(size);
    return true;
}

bool LocalProcess::send(std::span<const std::uint8_t> data) {
    if (!running() || !channel_->send(data)) return false;
    // The tap sees only sends the channel accepted, and never empty ones.
    if (tap_ && !data.empty()) tap_->sent(data);
    return true;
}

std::size_t LocalProcess::writeQueueRoom() const {
    return running() ? channel_->writeQueueRoom() : 0;
}

void LocalProcess::whenWritable(std::function<void()> callback) {
    if (running()) channel_->whenWritable(std::move(callback));
}

WriteQueueStatistics LocalProcess::writeQueueStatistics() const {
    return channel_ ? channel_->writeQueueStatistics() : WriteQueueStatistics{};
}

void LocalProcess::terminate() {
    // Safe to call repeatedly or before any start: without a channel it does nothing.
    if (channel_) channel_->terminate(terminateGracePeriod);
}

bool LocalProcess::running() const {
    return channel_ && channel_->running();
}

int LocalProcess::childFd() const {
    return running() ? channel_->masterFd() : -1;
}

void LocalProcess::setWindowSize(const winsize& size) {
    if (!running()) return;
    // The new size goes to the master descriptor, and the tap is told after it.
    PseudoTerminalHelpers::setWinSize(channel_->masterFd(), size);
    if (tap_) tap_->resized(size);
}

void LocalProcess::setHostLogging(std::optional<std::string> directory) {
    // Locked because the channel's I/O thread reads the logging directory while it writes chunks.
    std::lock_guard lock(diagnostics_->mutex);
    diagnostics_->loggingDir = std::move(directory);
}

void LocalProcess::setLogSink(LogSink sink) {
    std::lock_guard lock(diagnostics_->mutex);
    diagnostics_->logSink = std::move(sink);
}

BacklogStatistics LocalProcess::backlogStatistics() const {
    // The channel outlives its child, so this reports on the last child even after it has exited.
    return channel_ ? channel_->statistics() : BacklogStatistics{};
}

std::uint64_t LocalProcess::sendCount() const {
    return channel_ ? channel_->sendCount() : 0;
}

std::uint64_t LocalProcess::totalWritten() const {
    return channel_ ? channel_->totalWritten() : 0;
}

} // namespace grelmark
