/*
 * Runs tasks on the thread that owns context_. post() queues them through Qt's event loop.
 * schedule() arms a single-shot timer on that thread and returns a Cancellable that shares a flag
 * the timer checks before it runs the task.
 */
#include "Grelmark/View/QtExecutor.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace grelmark {

QtExecutor::QtExecutor() : context_(new QObject) {}

QtExecutor::~QtExecutor() {
    delete context_;
}

void QtExecutor::post(Task task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

Executor::Cancellable QtExecutor::schedule(Clock::duration delay, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Rounded up so a timer never fires early: 1.2 ms becomes 2 ms. Negative delays are clamped to
    // 0 below.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    auto arm = [context = context_, ms, cancelled, task = std::move(task)]() mutable {
        QTimer::singleShot(std::max<std::chrono::milliseconds>(ms, std::chrono::milliseconds(0)),
                           Qt::PreciseTimer, context, [cancelled, task = std::move(task)] {
                               if (!cancelled->load()) task();
                           });
    };
    // Timers belong to the thread of their context object.
    if (QThread::currentThread() == context_->thread())
        arm();
    else
        QMetaObject::invokeMethod(context_, std::move(arm), Qt::QueuedConnection);
    return Cancellable(cancelled);
}

} // namespace grelmark
