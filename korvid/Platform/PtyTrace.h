#pragma once
// The byte traces of every pane, switched on by KORVID_PTY_TRACE naming a
// folder.  The folder is private (see PrivateFolder); pane N of this run
// writes "pane-NN.in" and "pane-NN.marks" there (see PaneTrace), files of
// mode 0600 made fresh (an old file or a link of that name is removed, never
// followed).  A trace that cannot start is logged and the pane runs without.

#include "korvid/Platform/PaneTrace.h"
#include "korvid/Platform/PrivateFolder.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korvid {

class PtyTrace {
public:
    static constexpr const char* variable = "KORVID_PTY_TRACE";

    // Nothing when `directory` is empty or the folder is refused (logged).
    static std::unique_ptr<PtyTrace> open(const std::string& directory, PaneTrace::LogSink log);

    // The next pane's trace; nothing (logged) when its files cannot be made.
    std::unique_ptr<PaneTrace> newPane();

    const std::string& directory() const { return folder_.path(); }

private:
    PtyTrace(PrivateFolder folder, PaneTrace::LogSink log)
        : folder_(std::move(folder)), log_(std::move(log)) {}
    // A new file of mode 0600 named `name` in the folder, or -1 (logged).
    int createFile(const std::string& name);

    PrivateFolder folder_;
    PaneTrace::LogSink log_;
    std::mutex mutex_;
    int nextID_ = 0;
};

} // namespace korvid
