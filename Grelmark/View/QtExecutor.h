#pragma once
// The engine's executor on the Qt event loop of the thread that creates it
// (the GUI thread): posted tasks and timers run there.  post() and schedule()
// are safe from any thread, so the pseudo-terminal's reader can post to it.

#include "Grelmark/Core/Terminal/Executor.h"

#include <QObject>
#include <QPointer>

namespace grelmark {

class QtExecutor final : public Executor {
public:
    QtExecutor();
    ~QtExecutor() override;
    QtExecutor(const QtExecutor&) = delete;
    QtExecutor& operator=(const QtExecutor&) = delete;

    void post(Task task) override;
    Cancellable schedule(Clock::duration delay, Task task) override;
    Clock::time_point now() const override { return Clock::now(); }

private:
    // Tasks are delivered through this object: when it is gone, queued
    // tasks are dropped instead of running against a destroyed owner.
    QObject* context_;
};

} // namespace grelmark
