/*
 * Checks session ids and keeps the last valid id for each pane in an ordered map. observe and
 * forget report changes through onChanged, while restore fills the map from saved data without
 * calling it.
 */
#include "korvid/Model/Agent/ClaudeSessionLedger.h"

namespace korvid {

bool isResumableSessionID(std::string_view sessionID) {
    // Examples: an empty id is refused, "--help" is refused by the leading-dash test, "abc def" is
    // refused at the space, and a UUID passes.
    if (sessionID.empty() || sessionID.size() > 64) return false;
    // The id is typed after "claude --resume ": one starting with "-" would
    // be read as an option ("--dangerously-skip-permissions").  The agent's
    // own ids are UUIDs.
    if (sessionID.front() == '-') return false;
    for (char c : sessionID) {
        // Because only ASCII letters, digits and "-" pass, no space, quote or shell metacharacter
        // can reach the resume command.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> claudeResumeCommand(std::string_view sessionID) {
    if (!isResumableSessionID(sessionID)) return std::nullopt;
    return "claude --resume " + std::string(sessionID);
}

bool ClaudeSessionLedger::observe(const Uuid& leafID, std::string_view sessionID) {
    if (!isResumableSessionID(sessionID)) return false;
    // try_emplace inserts only for a new pane. For a known pane the stored id is compared first,
    // so the same id reported again does not call onChanged.
    auto [it, inserted] = lastSession_.try_emplace(leafID, sessionID);
    if (!inserted) {
        if (it->second == sessionID) return false;
        it->second = std::string(sessionID);
    }
    if (onChanged) onChanged();
    return true;
}

std::optional<std::string> ClaudeSessionLedger::sessionID(const Uuid& leafID) const {
    auto it = lastSession_.find(leafID);
    if (it == lastSession_.end()) return std::nullopt;
    return it->second;
}

void ClaudeSessionLedger::forget(const Uuid& leafID) {
    if (lastSession_.erase(leafID) && onChanged) onChanged();
}

void ClaudeSessionLedger::restore(const std::map<Uuid, std::string>& entries) {
    // Valid ids overwrite any entry the pane already has; panes not named in the entries keep
    // theirs.
    for (const auto& [leaf, id] : entries)
        if (isResumableSessionID(id)) lastSession_[leaf] = id;
}

} // namespace korvid
