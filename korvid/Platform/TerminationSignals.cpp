/*
 * Turns SIGTERM and SIGHUP into a save followed by quitting the Qt event loop, using a pipe
 * between the signal handler and the main thread. install opens a non-blocking pipe, publishes its
 * write end in a process-wide atomic that the handler reads, and installs the handler while
 * keeping the earlier dispositions. The object owns the read end, and a socket notifier on it
 * calls drain. The destructor undoes install.
 */
#include "korvid/Platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace korvid {
namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP};

// -1 means no object is installed; install refuses while it is set, and the destructor resets it.
std::atomic<int> writeFd{-1};
struct sigaction previous[std::size(handledSignals)];

// Async-signal-safe: one write of the signal number.
void onSignal(int number) {
    // write may change errno, and the interrupted code must see its own value again.
    int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    int fd = writeFd.load(std::memory_order_relaxed);
    // The pipe is non-blocking, so a full pipe makes the write fail instead of stalling the
    // handler; bytes already queued still wake drain.
    if (fd >= 0) [[maybe_unused]]
        auto ignored = ::write(fd, &byte, 1);
    errno = saved;
}

} // namespace

std::unique_ptr<TerminationSignals> TerminationSignals::install(std::function<void()> save, QObject* parent) {
    if (writeFd.load() >= 0) return nullptr;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    // Published before the handlers go in, so a signal arriving right after finds the pipe.
    writeFd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &action, &previous[i]);
    return std::unique_ptr<TerminationSignals>(new TerminationSignals(std::move(save), fds[0], parent));
}

TerminationSignals::TerminationSignals(std::function<void()> save, int readFd, QObject* parent)
    : QObject(parent), save_(std::move(save)), readFd_(readFd), notifier_(readFd, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

// Handlers are restored and the write end is closed before the read end, so no later signal writes
// into the pipe being torn down.
TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &previous[i], nullptr);
    int fd = writeFd.exchange(-1);
    if (fd >= 0) ::close(fd);
    notifier_.setEnabled(false);
    ::close(readFd_);
}

void TerminationSignals::watchSessionEnd(QGuiApplication& app) {
    // Saved when the session asks, without cancelling the logout.
    connect(&app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (save_) save_();
    });
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    bool any = false;
    // Reads until the pipe is empty; the non-blocking read end then returns -1 instead of waiting.
    for (ssize_t n; (n = ::read(readFd_, bytes, sizeof bytes)) > 0;) {
        lastSignal_ = bytes[n - 1];
        any = true;
    }
    // An activation with nothing to read neither saves nor quits.
    if (!any) return;
    // Several signals in a row save once.
    if (save_) save_();
    QCoreApplication::quit();
}

} // namespace korvid
