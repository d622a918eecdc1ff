#pragma once
// The agent session last seen in each pane, saved with the workspace so
// that the session can be resumed in the pane after a restart.  A session
// id ends up typed into a shell, so only ids made of ASCII letters, digits
// and "-" (1 to 64 of them, the first not "-") are ever recorded or turned
// into a command.

#include "korvid/Model/Support/Uuid.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

bool isResumableSessionID(std::string_view sessionID);

// "claude --resume " + the id, or nothing for an id that is not resumable.
std::optional<std::string> claudeResumeCommand(std::string_view sessionID);

class ClaudeSessionLedger {
public:
    // Stores the id and calls onChanged, unless the pane already has that
    // id or the id is not resumable (then nothing happens).  Returns
    // whether the id was stored.
    bool observe(const Uuid& leafID, std::string_view sessionID);
    std::optional<std::string> sessionID(const Uuid& leafID) const;
    // A pane left the workspace; calls onChanged when it had an entry.
    void forget(const Uuid& leafID);

    const std::map<Uuid, std::string>& lastSession() const { return lastSession_; }
    // Entries read back from a saved workspace; ids that are not resumable
    // are dropped.  Does not call onChanged.
    void restore(const std::map<Uuid, std::string>& entries);

    std::function<void()> onChanged;

private:
    std::map<Uuid, std::string> lastSession_;
};

} // namespace korvid
