#pragma once
// Installs the application's hook command for the agent events it follows
// into the agent's settings file, and removes it again.  Entries of other
// programs, other events and every other settings key are kept; our entry
// always stands last in each event's list, and there is at most one.

#include "korvid/Model/Agent/AgentSettingsFile.h"
#include "korvid/Model/Support/Brand.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace korvid {

class HooksInstaller {
public:
    using Json = AgentSettingsFile::Json;

    static constexpr std::array<std::string_view, 3> eventNames = {"Stop", "Notification", "SessionStart"};

    // The channel's identifier + ".claude.event".  Every command we install
    // contains it, which is how removal recognises our entries.
    static std::string marker(Brand::Channel channel);

    // One line for `sh -c`, run by the agent with the event's JSON on its
    // standard input.  It writes {"ppids":[P1,P2,P3],"payload":<input>} to a
    // temporary file in the channel's events folder and renames it to
    // "<seconds>-<pid>.json"; it prints nothing and always exits 0 (a hook
    // that fails could block the agent).  Built from constants and the
    // channel only; it ends with the marker as a no-op command.
    static std::string hookCommand(Brand::Channel channel);

    // Appends our entry to each event that has no command containing the
    // marker.  `settings` must be an object whose "hooks" (if any) is an
    // object of arrays.
    static Json inject(Json settings, std::string_view marker, const std::string& command);
    // Takes every command containing the marker out of the events' entries;
    // an entry left without commands goes, an event left without entries
    // goes, and an empty "hooks" object goes.
    static Json remove(Json settings, std::string_view marker);

    // Whether the settings can be edited safely: "hooks", when present, is
    // an object, and each of our events under it is an array.
    static bool hasEditableShape(const Json& settings);

    enum class EventState { absent, installed, outdated };
    static std::string_view code(EventState state);
    static std::map<std::string, EventState, std::less<>>
    states(const Json& settings, std::string_view marker, const std::string& command);

    HooksInstaller(Brand::Channel channel, AgentSettingsFile file)
        : channel_(channel), file_(std::move(file)) {}
    // The running channel and the user's settings file.
    static HooksInstaller forRunningChannel();

    // Installs (after removing any older copy) or removes our hooks and
    // writes the file.  Returns false, leaving the file as it was, when it
    // exists but cannot be read or edited safely (see AgentSettingsFile),
    // when its "hooks" has a shape we do not edit, or when the write fails;
    // `why` then receives the reason.
    bool setInstalled(bool install, std::string* why = nullptr) const;

    struct Status {
        AgentSettingsFile::Status file = AgentSettingsFile::Status::missing;
        // The file is a settings object, but its "hooks" is not an object of
        // arrays for our events.
        bool wrongShape = false;
        std::map<std::string, EventState, std::less<>> events;
        // The file's code (AgentSettingsFile::code), or "wrongShape".
        std::string_view code() const { return wrongShape ? "wrongShape" : AgentSettingsFile::code(file); }
    };
    Status status() const;

    const AgentSettingsFile& file() const { return file_; }
    Brand::Channel channel() const { return channel_; }

private:
    Brand::Channel channel_;
    AgentSettingsFile file_;
};

} // namespace korvid
