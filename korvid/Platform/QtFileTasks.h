#pragma once
// FileTasks on the Qt event loop of the main thread, with a shared worker
// pool for background work.  One instance for the process (`shared()`,
// created on first use from the main thread); it outlives every model that
// uses it, so work that finishes late can still post its result.

#include "korvid/Model/Files/FileTasks.h"

#include <QObject>

#include <memory>
#include <unordered_map>

class QTimer;

namespace korvid {

class QtFileTasks final : public FileTasks {
public:
    static QtFileTasks& shared();

    QtFileTasks();
    ~QtFileTasks() override;

    Handle schedule(std::chrono::milliseconds delay, std::function<void()> work) override;
    void cancel(Handle handle) override;
    void post(std::function<void()> work) override;
    void background(std::function<void()> work) override;
    Clock::time_point now() const override { return Clock::now(); }

private:
    std::unique_ptr<QObject> context_;
    Handle last_ = 0;
    std::unordered_map<Handle, QTimer*> timers_;
};

} // namespace korvid
