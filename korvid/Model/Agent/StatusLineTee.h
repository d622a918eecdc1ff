#pragma once
// Rewires the agent's status-line command to a small script of ours that
// copies the agent's status-line input (which carries the plan's usage
// figures) to ~/.korvid/usage.json, at most every 15 seconds, and then
// hands the same input to the user's original command so the user's status
// line keeps working.  The original command is kept in
// statusline-original.json; chains of older tee scripts are followed a few
// hops and never in a circle.

#include "korvid/Model/Agent/AgentSettingsFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvid {

class StatusLineTee {
public:
    static constexpr std::string_view teeScriptName = "statusline-tee.sh";
    static constexpr std::string_view originalFileName = "statusline-original.json";
    static constexpr std::string_view usageFileName = "usage.json";
    static constexpr int maxDepth = 3;

    // Fixed paths under the home folder, the same for both channels.
    struct Paths {
        std::filesystem::path directory; // ~/.korvid
        AgentSettingsFile settings;

        static Paths forHome(const std::filesystem::path& home);
        std::filesystem::path script() const { return directory / teeScriptName; }
        std::filesystem::path original() const { return directory / originalFileName; }
        std::filesystem::path usage() const { return directory / usageFileName; }
    };
    static Paths defaultPaths();

    // The script's text; with an original command a last line pipes the
    // input into it.
    static std::string script(const std::optional<std::string>& originalCommand);

    struct Injected {
        AgentSettingsFile::Json settings;
        std::optional<std::string> original;
    };
    static Injected inject(const AgentSettingsFile::Json& settings, const std::string& teeCommand);

    using OriginalReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    static std::optional<std::string> resolveOriginal(const std::optional<std::string>& command,
                                                      const std::string& teeCommand, int maxDepth,
                                                      const OriginalReader& read = readOriginal);
    // The string under "command" in the JSON object stored in the file.
    static std::optional<std::string> readOriginal(const std::filesystem::path& file);

    // Writes the script and the saved original, and points the agent's
    // "statusLine" at the script.  Every failure is left for the next launch
    // to retry; a settings file that cannot be read as an object is never
    // touched.
    static void install(const Paths& paths);
};

} // namespace korvid
