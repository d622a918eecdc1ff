#include "korvid/Model/Agent/HooksInstaller.h"

#include "korvid/Model/Support/AppLog.h"

namespace korvid {

namespace {

bool commandContains(const nlohmann::json& hook, std::string_view marker) {
    if (!hook.is_object()) return false;
    auto command = hook.find("command");
    return command != hook.end() && command->is_string() &&
           command->get_ref<const std::string&>().find(marker) != std::string::npos;
}

bool entryHasMarker(const nlohmann::json& entry, std::string_view marker) {
    if (!entry.is_object()) return false;
    auto hooks = entry.find("hooks");
    if (hooks == entry.end() || !hooks->is_array()) return false;
    for (const auto& hook : *hooks)
        if (commandContains(hook, marker)) return true;
    return false;
}

} // namespace

std::string HooksInstaller::marker(Brand::Channel channel) {
    auto identifier = channel == Brand::Channel::release ? Brand::releaseIdentifier : Brand::devIdentifier;
    return std::string(identifier) + ".claude.event";
}

std::string HooksInstaller::hookCommand(Brand::Channel channel) {
    // Runs under any POSIX sh (dash on Debian).  umask keeps the events,
    // which carry the agent's messages, private to the user.  The event is
    // complete before it gets its ".json" name, so the application never
    // reads half of one.
    return "sh -c 'umask 077; D=\"$HOME/." + std::string(Brand::channelName(channel)) +
           "/events\"; mkdir -p -- \"$D\" 2>/dev/null || exit 0; P1=\"$PPID\"; "
           "P2=\"$(ps -o ppid= -p \"$P1\" 2>/dev/null | tr -d \" \")\"; "
           "P3=\"$(ps -o ppid= -p \"${P2:-1}\" 2>/dev/null | tr -d \" \")\"; T=\"$D/.$$.tmp\"; "
           "{ printf \"{\\\"ppids\\\":[%d,%d,%d],\\\"payload\\\":\" \"$P1\" \"${P2:-0}\" \"${P3:-0}\"; "
           "cat; printf \"}\"; } > \"$T\" 2>/dev/null && "
           "mv -f -- \"$T\" \"$D/$(date +%s)-$$.json\" 2>/dev/null || rm -f -- \"$T\"; : " +
           marker(channel) + "'";
}

nlohmann::json HooksInstaller::inject(nlohmann::json settings, std::string_view marker,
                                      const std::string& command) {
    nlohmann::json hooks = settings.contains("hooks") ? settings["hooks"] : nlohmann::json::object();
    for (auto name : eventNames) {
        std::string key(name);
        nlohmann::json entries = hooks.contains(key) ? hooks[key] : nlohmann::json::array();
        bool present = false;
        for (const auto& entry : entries)
            present = present || entryHasMarker(entry, marker);
        if (present) continue;
        entries.push_back({{"hooks", nlohmann::json::array({{{"type", "command"}, {"command", command}}})}});
        hooks[key] = std::move(entries);
    }
    settings["hooks"] = std::move(hooks);
    return settings;
}

nlohmann::json HooksInstaller::remove(nlohmann::json settings, std::string_view marker) {
    auto hooksIt = settings.find("hooks");
    if (hooksIt == settings.end() || !hooksIt->is_object()) return settings;
    auto& hooks = *hooksIt;
    for (auto name : eventNames) {
        auto eventIt = hooks.find(std::string(name));
        if (eventIt == hooks.end() || !eventIt->is_array()) continue;
        nlohmann::json kept = nlohmann::json::array();
        for (auto entry : *eventIt) {
            if (!entryHasMarker(entry, marker)) {
                kept.push_back(std::move(entry));
                continue;
            }
            // Only our commands go: another program's command that shares
            // the entry stays.
            nlohmann::json others = nlohmann::json::array();
            for (auto& hook : entry["hooks"])
                if (!commandContains(hook, marker)) others.push_back(std::move(hook));
            if (others.empty()) continue;
            entry["hooks"] = std::move(others);
            kept.push_back(std::move(entry));
        }
        if (kept.empty())
            hooks.erase(eventIt);
        else
            *eventIt = std::move(kept);
    }
    if (hooks.empty()) settings.erase(hooksIt);
    return settings;
}

bool HooksInstaller::hasEditableShape(const nlohmann::json& settings) {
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

std::string_view HooksInstaller::code(EventState state) {
    switch (state) {
    case EventState::absent: return "absent";
    case EventState::installed: return "installed";
    case EventState::outdated: return "outdated";
    }
    return "absent";
}

std::map<std::string, HooksInstaller::EventState, std::less<>>
HooksInstaller::states(const nlohmann::json& settings, std::string_view marker, const std::string& command) {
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

HooksInstaller HooksInstaller::forRunningChannel() {
    auto channel = Brand::channel();
    auto path = AgentSettingsFile::defaultPath();
    return HooksInstaller(channel, AgentSettingsFile(path, AgentSettingsFile::backupPath(path, channel)));
}

bool HooksInstaller::setInstalled(bool install) const {
    auto loaded = file_.load();
    if (loaded.status == AgentSettingsFile::Status::unreadable) {
        appLog("hooks: settings.json 읽기 실패 — 수정하지 않음 (안전) " + loaded.error);
        return false;
    }
    if (loaded.status == AgentSettingsFile::Status::notAnObject || !hasEditableShape(loaded.settings)) {
        appLog("hooks: settings.json 파싱 실패 — 수정하지 않음 (안전)");
        return false;
    }
    auto mark = marker(channel_);
    auto next = remove(loaded.settings, mark);
    if (install) next = inject(std::move(next), mark, hookCommand(channel_));

    // Removing from a file that does not exist, or a change that changes
    // nothing, leaves the file alone.
    bool unchanged = loaded.status == AgentSettingsFile::Status::missing ? !install : next == loaded.settings;
    if (!unchanged) {
        auto written = file_.save(loaded, next);
        if (!written) {
            appLog("hooks: 쓰기 실패 " + written.error);
            return false;
        }
    }
    appLog(install ? "hooks: 주입 완료" : "hooks: 제거 완료");
    return true;
}

HooksInstaller::Status HooksInstaller::status() const {
    Status status;
    auto loaded = file_.load();
    status.file = loaded.status;
    status.events = states(loaded.settings, marker(channel_), hookCommand(channel_));
    return status;
}

} // namespace korvid
