#pragma once
// Saving when the process is told to end rather than quit by the user:
// SIGTERM and SIGHUP (a logout, `kill`, a closed session) run the save
// callback on the main thread and then quit the event loop, and the desktop
// session's end (the session manager's commit request) runs it too.  The
// signal handler only writes to a pipe; everything else happens in the
// event loop.

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

class QGuiApplication;

namespace korvid {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process (a second install
    // fails and returns null).  `save` must not throw.
    static std::unique_ptr<TerminationSignals> install(std::function<void()> save, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Also saves when the desktop session ends.
    void watchSessionEnd(QGuiApplication& app);

    // The signal that arrived last (0 before any).
    int lastSignal() const { return lastSignal_; }

private:
    TerminationSignals(std::function<void()> save, int readFd, QObject* parent);
    void drain();

    std::function<void()> save_;
    int readFd_;
    QSocketNotifier notifier_;
    int lastSignal_ = 0;
};

} // namespace korvid
