#pragma once
// One pane of a terminal tab.  The pane's terminal session (shell process,
// terminal view, key routing) is attached by the application through
// PaneSession, so the model never depends on the engine.

#include "korvid/Model/Support/Uuid.h"

#include <cstdint>
#include <memory>

namespace korvid {

class PaneSession {
public:
    virtual ~PaneSession() = default;
    // Ends the pane's child process; safe to call after it has exited.
    virtual void terminate() = 0;
    // The pane's shell process, or a value <= 0 when there is none.
    virtual std::int32_t shellPid() const = 0;
};

class PaneLeaf {
public:
    explicit PaneLeaf(std::unique_ptr<PaneSession> session = nullptr, Uuid id = Uuid::random())
        : id(id), session_(std::move(session)) {}
    PaneLeaf(const PaneLeaf&) = delete;
    PaneLeaf& operator=(const PaneLeaf&) = delete;

    const Uuid id;

    PaneSession* session() const { return session_.get(); }
    void terminate() {
        if (session_) session_->terminate();
    }

private:
    std::unique_ptr<PaneSession> session_;
};

} // namespace korvid
