/*
 * Turns the text of one hook event file into a ClaudeEvent, and turns the event back into JSON or
 * a short id list for scripts and log lines. parse needs a root object that holds a "payload"
 * object, and that payload must name the event. The process ids come from the root's "ppids"
 * array, or from a single "ppid" when that array is absent or unusable. Each id passes through
 * processID. The optional text fields are copied only when they are strings, so a field of the
 * wrong type reads as absent and does not reject the whole event.
 */
#include "korvid/Model/Agent/ClaudeEvent.h"

#include "korvid/Model/Support/JsonFile.h"

#include <limits>

namespace korvid {

namespace {

// A missing key and a non-string value both give nothing, so callers never have to tell a wrong
// type from an absent field.
std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A process id, or nothing for anything else (a float, a negative or
// out-of-range number, 0 meaning "unknown").
std::optional<std::int32_t> processID(const nlohmann::json& value) {
    // Unsigned values are checked first so that numbers above the int64 range are compared without
    // conversion. For example, 2147483648 is one past the int32 maximum and gives nothing.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n == 0 || n > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        return std::int32_t(n);
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n <= 0 || n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        return std::int32_t(n);
    }
    return std::nullopt;
}

bool isIntegerArray(const nlohmann::json& value) {
    if (!value.is_array()) return false;
    for (const auto& item : value)
        if (!item.is_number_integer()) return false;
    return true;
}

} // namespace

std::optional<ClaudeEvent> ClaudeEvent::parse(std::string_view fileContent) {
    auto root = JsonFile::parse(fileContent);
    if (!root || !root->is_object()) return std::nullopt;
    auto payload = root->find("payload");
    if (payload == root->end() || !payload->is_object()) return std::nullopt;
    auto name = stringField(*payload, "hook_event_name");
    if (!name) return std::nullopt;

    ClaudeEvent event;
    event.eventName = std::move(*name);
    auto ppids = root->find("ppids");
    // The array is used only when every item is an integer; one float or string in it falls back
    // to "ppid". Integer items that are not valid ids are then dropped one by one, so [501, 0,
    // 480] gives {501, 480}.
    if (ppids != root->end() && isIntegerArray(*ppids)) {
        for (const auto& item : *ppids)
            if (auto pid = processID(item)) event.claudePids.push_back(*pid);
    } else if (auto ppid = root->find("ppid"); ppid != root->end() && ppid->is_number_integer()) {
        if (auto pid = processID(*ppid)) event.claudePids.push_back(*pid);
    }
    event.message = stringField(*payload, "message");
    event.cwd = stringField(*payload, "cwd");
    event.sessionID = stringField(*payload, "session_id");
    return event;
}

nlohmann::json ClaudeEvent::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    out["claudePids"] = claudePids;
    out["eventName"] = eventName;
    if (message) out["message"] = *message;
    if (cwd) out["cwd"] = *cwd;
    if (sessionID) out["sessionID"] = *sessionID;
    return out;
}

// No ids give "[]", which the pane-mapping log line prints as it is.
std::string ClaudeEvent::pidList() const {
    std::string out = "[";
    for (std::size_t i = 0; i < claudePids.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(claudePids[i]);
    }
    return out + "]";
}

} // namespace korvid
