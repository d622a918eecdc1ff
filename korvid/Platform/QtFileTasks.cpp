/*
 * Backs FileTasks with single-shot timers, queued calls and the global QThreadPool. context_
 * parents every timer and receives posted work, so both run on its thread's event loop; timers_
 * maps each handle to its live timer so cancel can find it.
 */
#include "korvid/Platform/QtFileTasks.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

namespace korvid {

QtFileTasks& QtFileTasks::shared() {
    // Never destroyed: background work may still post to it at exit.
    static auto* instance = new QtFileTasks;
    return *instance;
}

QtFileTasks::QtFileTasks() : context_(std::make_unique<QObject>()) {}

QtFileTasks::~QtFileTasks() = default;

FileTasks::Handle QtFileTasks::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    // Handles start at 1 and only increase.
    Handle handle = ++last_;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, handle, timer, work = std::move(work)] {
        // The entry goes before work runs, so cancelling this handle from inside work finds
        // nothing and returns.
        timers_.erase(handle);
        timer->deleteLater();
        work();
    });
    timers_.emplace(handle, timer);
    timer->start(int(delay.count()));
    return handle;
}

void QtFileTasks::cancel(Handle handle) {
    auto it = timers_.find(handle);
    // An unknown or already fired handle is ignored.
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

void QtFileTasks::post(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void QtFileTasks::background(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

} // namespace korvid
