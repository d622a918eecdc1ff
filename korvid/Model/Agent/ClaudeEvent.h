#pragma once
// One agent event as the hook command leaves it in the events folder: the
// process ids of the hook's parent chain and a few fields of the agent's
// own description of the event.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

struct ClaudeEvent {
    // Positive ids only, nearest ancestor first.
    std::vector<std::int32_t> claudePids;
    std::string eventName;
    std::optional<std::string> message;
    std::optional<std::string> cwd;
    std::optional<std::string> sessionID;

    // Nothing when the text is not a JSON object with a "payload" object
    // holding a string "hook_event_name".  Ids that are not positive or do
    // not fit a process id are left out.
    static std::optional<ClaudeEvent> parse(std::string_view fileContent);

    // The event as one JSON object, absent fields left out (for scripts).
    nlohmann::json toJson() const;

    // "[501, 480]"
    std::string pidList() const;

    friend bool operator==(const ClaudeEvent&, const ClaudeEvent&) = default;
};

} // namespace korvid
