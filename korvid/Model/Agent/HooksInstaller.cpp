/*
 * Edits the agent's settings JSON so that each followed event has one hook entry that runs this
 * channel's command. setInstalled loads the file, refuses unless it is readable and its "hooks"
 * has an editable shape, strips every command carrying the channel's marker, then appends a fresh
 * entry when installing, and writes only when the result differs. status reads the same file
 * without writing and reports each event as absent, installed or outdated by comparing the
 * commands found against the current hookCommand. The marker ties all of these together: it is the
 * only way an entry is recognised as ours.
 */
#include "korvid/Model/Agent/HooksInstaller.h"

#include "korvid/Model/Support/AppLog.h"

namespace korvid {

using Json = HooksInstaller::Json;

namespace {

// Only an object whose "command" is a string containing the marker matches; a hook with any other
// shape never counts as ours, so remove keeps it.
bool commandContains(const Json& hook, std::string_view marker) {
    if (!hook.is_object()) return false;
    auto command = hook.find("command");
    return command != hook.end() && command->is_string() &&
           command->get_ref<const std::string&>().find(marker) != std::string::npos;
}

// An entry is ours when any of its hooks matches, so one entry shared with another program's
// command still counts.
bool entryHasMarker(const Json& entry, std::string_view marker) {
    if (!entry.is_object()) return false;
    auto hooks = entry.find("hooks");
    if (hooks == entry.end() || !hooks->is_array()) return false;
    for (const auto& hook : *hooks)
        if (commandContains(hook, marker)) return true;
    return false;
}

} // namespace

// The release channel uses the release identifier and every other channel the dev identifier, so
// two channels' markers differ and neither removes the other's hooks.
std::string HooksInstaller::marker(Brand::Channel channel) {
    auto identifier = channel == Brand::Channel::release ? Brand::releaseIdentifier : Brand::devIdentifier;
    return std::string(identifier) + ".claude.event";
}

// $P2 and $P3 walk two more parents up with ps; when a lookup fails, the empty value prints as 0.
// The temporary name starts with "." and ends in ".tmp", so it never looks like an event until mv
// renames it, and a failed write or rename deletes it. The trailing ":" makes the exit status 0.
std::string HooksInstaller::hookCommand(Brand::Channel channel) {
    // Runs under any POSIX sh (dash on Debian).  umask keeps the events,
    // which carry the agent's messages, private to the user, and nothing is
    // written into a folder that is a link or not the user's own.  The event is
    // complete before it gets its ".json" name, so the application never
    // reads half of one.
    return "sh -c 'umask 077; D=\"$HOME/." + std::string(Brand::channelName(channel)) +
           "/events\"; mkdir -p -- \"$D\" 2>/dev/null || exit 0; "
           "[ -d \"$D\" ] && [ ! -h \"$D\" ] && [ -O \"$D\" ] || exit 0; P1=\"$PPID\"; "
           "P2=\"$(ps -o ppid= -p \"$P1\" 2>/dev/null | tr -d \" \")\"; "
           "P3=\"$(ps -o ppid= -p \"${P2:-1}\" 2>/dev/null | tr -d \" \")\"; T=\"$D/.$$.tmp\"; "
           "{ printf \"{\\\"ppids\\\":[%d,%d,%d],\\\"payload\\\":\" \"$P1\" \"${P2:-0}\" \"${P3:-0}\"; "
           "cat; printf \"}\"; } > \"$T\" 2>/dev/null && "
           "mv -f -- \"$T\" \"$D/$(date +%s)-$$.json\" 2>/dev/null || rm -f -- \"$T\"; : " +
           marker(channel) + "'";
}

// Precondition: hasEditableShape(settings). Injecting twice adds nothing, because an event that
// already holds a marked entry is skipped; an absent event gets a new array holding only our
// entry.
Json HooksInstaller::inject(Json settings, std::string_view marker, const std::string& command) {
    Json hooks = settings.contains("hooks") ? settings["hooks"] : Json::object();
    for (auto name : eventNames) {
        std::string key(name);
        Json entries = hooks.contains(key) ? hooks[key] : Json::array();
        bool present = false;
        for (const auto& entry : entries)
            present = present || entryHasMarker(entry, marker);
        if (present) continue;
        // Appended after any existing entries, so other programs' hooks for the event keep running
        // first.
        entries.push_back({{"hooks", Json::array({{{"type", "command"}, {"command", command}}})}});
        hooks[key] = std::move(entries);
    }
    settings["hooks"] = std::move(hooks);
    return settings;
}

// Settings without a "hooks" object come back untouched; events that are absent or not arrays are
// skipped.
Json HooksInstaller::remove(Json settings, std::string_view marker) {
    auto hooksIt = settings.find("hooks");
    if (hooksIt == settings.end() || !hooksIt->is_object()) return settings;
    auto& hooks = *hooksIt;
    for (auto name : eventNames) {
        auto eventIt = hooks.find(std::string(name));
        if (eventIt == hooks.end() || !eventIt->is_array()) continue;
        Json kept = Json::array();
        // Each entry is taken by value so that it can be moved into `kept` or trimmed without
        // touching the array being walked.
        for (auto entry : *eventIt) {
            if (!entryHasMarker(entry, marker)) {
                kept.push_back(std::move(entry));
                continue;
            }
            // Only our commands go: another program's command that shares
            // the entry stays.
            Json others = Json::array();
            // entryHasMarker has already shown that "hooks" is an array. Example: an entry with
            // [ours, other] keeps just [other].
            for (auto& hook : entry["hooks"])
                if (!commandContains(hook, marker)) others.push_back(std::move(hook));
            if (others.empty()) continue;
            entry["hooks"] = std::move(others);
            kept.push_back(std::move(entry));
        }
        // Erasing here is safe for the loop, because the next event name does a fresh find.
        if (kept.empty())
            hooks.erase(eventIt);
        else
            *eventIt = std::move(kept);
    }
    if (hooks.empty()) settings.erase(hooksIt);
    return settings;
}

// Only our three event names are checked; other keys under "hooks" may have any shape.
bool HooksInstaller::hasEditableShape(const Json& settings) {
    if (!settings.is_object()) return false;
    auto hooks = settings.find("hooks");
    if (hooks == settings.end()) return true;
    if (!hooks->is_object()) return false;
    for (auto name : eventNames) {
        auto event = hooks->find(std::string(name));
        if (event != hooks->end() && !event->is_array()) return false;
    }
    return true;
}

// The trailing return covers values outside the enumerators.
std::string_view HooksInstaller::code(EventState state) {
    switch (state) {
    case EventState::absent: return "absent";
    case EventState::installed: return "installed";
    case EventState::outdated: return "outdated";
    }
    return "absent";
}

// Every event starts absent and stays so when the shape is not editable. A marked entry whose
// commands include an exact copy of `command` makes the event installed; a marked entry without
// one makes it outdated, and a later entry can raise outdated to installed but never lower it.
// Example: entries [old ours, current ours] go outdated, then installed.
std::map<std::string, HooksInstaller::EventState, std::less<>>
HooksInstaller::states(const Json& settings, std::string_view marker, const std::string& command) {
    std::map<std::string, EventState, std::less<>> result;
    for (auto name : eventNames)
        result[std::string(name)] = EventState::absent;
    if (!hasEditableShape(settings) || !settings.contains("hooks")) return result;
    const auto& hooks = settings["hooks"];
    for (auto name : eventNames) {
        auto event = hooks.find(std::string(name));
        if (event == hooks.end()) continue;
        auto& state = result[std::string(name)];
        for (const auto& entry : *event) {
            if (!entryHasMarker(entry, marker)) continue;
            bool current = false;
            for (const auto& hook : entry["hooks"])
                current = current || (hook.is_object() && hook.value("command", "") == command);
            if (state != EventState::installed)
                state = current ? EventState::installed : EventState::outdated;
        }
    }
    return result;
}

// The backup path comes from the settings path and the channel, so each channel keeps its own
// backup.
HooksInstaller HooksInstaller::forRunningChannel() {
    auto channel = Brand::channel();
    auto path = AgentSettingsFile::defaultPath();
    return HooksInstaller(channel, AgentSettingsFile(path, AgentSettingsFile::backupPath(path, channel)));
}

// `refuse` logs, fills `why` when given and returns false, so every early exit leaves the file
// untouched.
bool HooksInstaller::setInstalled(bool install, std::string* why) const {
    auto refuse = [&](const std::string& log, const std::string& reason) {
        appLog(log);
        if (why) *why = reason;
        return false;
    };
    auto loaded = file_.load();
    switch (loaded.status) {
    case AgentSettingsFile::Status::ok:
    case AgentSettingsFile::Status::missing: break;
    case AgentSettingsFile::Status::unreadable:
        return refuse("hooks: settings.json 읽기 실패 — 수정하지 않음 (안전) " + loaded.error, loaded.error);
    case AgentSettingsFile::Status::danglingLink:
        return refuse("hooks: settings.json 링크 대상 없음 — 수정하지 않음 (안전) " + loaded.error,
                      loaded.error);
    case AgentSettingsFile::Status::notAnObject:
        return refuse("hooks: settings.json 파싱 실패 — 수정하지 않음 (안전)", loaded.error);
    case AgentSettingsFile::Status::notEditable:
        // JSON, but it would not come back as written: say why.
        return refuse("hooks: settings.json 파싱 실패 — 수정하지 않음 (안전) " + loaded.error, loaded.error);
    }
    // The file can load as an object and still hold a "hooks" we do not edit; this is checked
    // before any change is built.
    if (!hasEditableShape(loaded.settings))
        return refuse("hooks: settings.json 파싱 실패 — 수정하지 않음 (안전)",
                      file_.path().string() + ": \"hooks\" is not an object of arrays");
    auto mark = marker(channel_);
    // Removing first drops an outdated command, so inject then sees no marker and appends the
    // current one last; with install false the removal alone is the result.
    auto next = remove(loaded.settings, mark);
    if (install) next = inject(std::move(next), mark, hookCommand(channel_));

    // Removing from a file that does not exist, or a change that changes
    // nothing, leaves the file alone.
    bool unchanged = loaded.status == AgentSettingsFile::Status::missing ? !install : next == loaded.settings;
    if (!unchanged) {
        auto written = file_.save(loaded, next);
        if (!written) return refuse("hooks: 쓰기 실패 " + written.error, written.error);
    }
    appLog(install ? "hooks: 주입 완료" : "hooks: 제거 완료");
    return true;
}

// wrongShape is only set for a file that loaded fine; for any other status `states` finds no
// editable object and reports every event absent.
HooksInstaller::Status HooksInstaller::status() const {
    Status status;
    auto loaded = file_.load();
    status.file = loaded.status;
    status.wrongShape = loaded.status == AgentSettingsFile::Status::ok && !hasEditableShape(loaded.settings);
    status.events = states(loaded.settings, marker(channel_), hookCommand(channel_));
    return status;
}

} // namespace korvid
