/*
 * Points the agent's status-line setting at a generated shell script that saves a copy of its
 * input and then passes that input on to the command that was there before. install ties the
 * pieces together. inject swaps the command in a copy of the settings and reports what it
 * replaced. resolveOriginal walks back through earlier tee scripts to a real command. The resolved
 * command is saved beside the script, so a later install can recover it once the settings already
 * name the tee.
 */
#include "korvid/Model/Agent/StatusLineTee.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/AtomicFile.h"
#include "korvid/Model/Support/JsonFile.h"
#include "korvid/Model/Support/Text.h"

#include <set>
#include <sys/stat.h>

namespace korvid {

StatusLineTee::Paths StatusLineTee::Paths::forHome(const std::filesystem::path& home) {
    auto settings = AgentSettingsFile::defaultPath(home);
    // The tee is installed by the release build only, so its backup carries
    // the release channel's name.
    return {home / ".korvid",
            AgentSettingsFile(settings, AgentSettingsFile::backupPath(settings, Brand::Channel::release))};
}

StatusLineTee::Paths StatusLineTee::defaultPaths() {
    return Paths::forHome(Brand::userPaths().home);
}

// With a stamp of 1000, a run at 1010 skips the copy (10 < 15) and one at 1015 copies; one at 990
// also copies, because the clock went back. A stamp of 14 or more characters reads as 0.
std::string StatusLineTee::script(const std::optional<std::string>& originalCommand) {
    // Runs under any POSIX sh.  A stamp that is not a number (a write cut
    // short) must not abort the script before the original command runs,
    // and one from the future (the clock was set back) must not stop the
    // copies until that time; each copy goes through a temporary file of
    // its own, so two agents drawing at once cannot interleave their input
    // in usage.json.
    std::string text =
        "#!/bin/sh\n"
        "# korvid-usage-tee (#0033) — 자동 생성. Claude Code statusLine stdin을 korvid로 복사 후 "
        "원본에 전달\n"
        "[ -n \"$KORVID_TEE\" ] && exit 0  # 재진입 차단(#0066)\n"
        "export KORVID_TEE=1\n"
        "T=\"$(cat)\"\n"
        "D=\"$HOME/.korvid\"; mkdir -p \"$D\"\n"
        "now=\"$(date +%s)\"; last=\"$(cat \"$D/usage.stamp\" 2>/dev/null || echo 0)\"\n"
        "case \"$last\" in ''|*[!0-9]*|??????????????*) last=0 ;; esac\n"
        "if [ \"$((now - last))\" -ge 15 ] || [ \"$now\" -lt \"$last\" ]; then\n"
        "  printf '%s' \"$T\" > \"$D/usage.json.$$.tmp\" && mv \"$D/usage.json.$$.tmp\" "
        "\"$D/usage.json\"\n"
        "  echo \"$now\" > \"$D/usage.stamp\"\n"
        "  : dev.pelmor.korvid.claude.usage\n"
        "fi";
    // Without an original the script ends after the copy step, so the agent gets no status-line
    // output from it.
    if (originalCommand && !originalCommand->empty())
        text += "\nprintf '%s' \"$T\" | " + *originalCommand + "\n";
    else
        text += "\n";
    return text;
}

StatusLineTee::Injected StatusLineTee::inject(const AgentSettingsFile::Json& settings,
                                              const std::string& teeCommand) {
    // Starts from a copy of the settings with no original; the early return below means the
    // settings already name the tee and need no change.
    Injected result{settings, std::nullopt};
    auto line = settings.find("statusLine");
    if (line != settings.end() && line->is_object()) {
        auto command = line->find("command");
        if (command != line->end() && command->is_string()) {
            const auto& text = command->get_ref<const std::string&>();
            if (text == teeCommand) return result;
            result.original = text;
        }
    }
    // The whole statusLine object is replaced, so any other keys it held are dropped. This also
    // happens when statusLine was missing, was not an object, or had no string command; then no
    // original is reported.
    result.settings["statusLine"] = {{"type", "command"}, {"command", teeCommand}};
    return result;
}

std::optional<std::string> StatusLineTee::resolveOriginal(const std::optional<std::string>& command,
                                                          const std::string& teeCommand, int maxDepth,
                                                          const OriginalReader& read) {
    std::set<std::string> visited;
    int depth = 0;
    std::optional<std::string> candidate = command;
    for (;;) {
        if (!candidate) return std::nullopt;
        std::string c(text::trimWhitespaceAndNewlines(*candidate));
        // A command that mentions our own script path, or one already seen, ends the walk with
        // nothing; this keeps a chain of tees from looping.
        if (c.empty() || c.find(teeCommand) != std::string::npos || visited.count(c)) return std::nullopt;
        // No tee script in it: this is the user's real command, returned trimmed.
        if (c.find(teeScriptName) == std::string::npos) return c;
        // A script name in the middle of a longer command (arguments, a pipe) cannot be followed
        // to a saved original, so it is given up.
        if (!c.ends_with(teeScriptName)) return std::nullopt;
        visited.insert(c);
        // Another tee script: its saved original sits in the same folder, e.g.
        // /x/statusline-tee.sh leads to /x/statusline-original.json.
        auto next = read ? read(std::filesystem::path(c).parent_path() / originalFileName) : std::nullopt;
        // With maxDepth 3, at most three earlier tee scripts are followed; a fourth yields
        // nothing.
        if (depth == maxDepth) return std::nullopt;
        ++depth;
        candidate = std::move(next);
    }
}

std::optional<std::string> StatusLineTee::readOriginal(const std::filesystem::path& file) {
    auto read = JsonFile::read(file, 1024 * 1024);
    if (!read.value || !read.value->is_object()) return std::nullopt;
    auto command = read.value->find("command");
    if (command == read.value->end() || !command->is_string()) return std::nullopt;
    return command->get<std::string>();
}

void StatusLineTee::install(const Paths& paths) {
    std::error_code ignored;
    std::filesystem::create_directories(paths.directory, ignored);
    std::string teeCommand = paths.script().string();

    auto loaded = paths.settings.load();
    bool settingsUsable = loaded.writable();
    // Unusable settings are kept as loaded and never injected, so the candidate then comes only
    // from the saved original file.
    Injected injected{loaded.settings, std::nullopt};
    if (settingsUsable) injected = inject(loaded.settings, teeCommand);

    // When the settings already name the tee, inject reports no original, and the one saved by an
    // earlier install is used instead.
    auto candidate = injected.original ? injected.original : readOriginal(paths.original());
    auto resolved = resolveOriginal(candidate, teeCommand, maxDepth);
    if (resolved) {
        AtomicFile::write(paths.original(), nlohmann::json({{"command", *resolved}}).dump());
    } else {
        // Nothing resolvable: the saved original is removed, so the file agrees with the script
        // written next.
        std::filesystem::remove(paths.original(), ignored);
        if (candidate) appLog("usage: statusLine 원본 해석 불가(순환) — 전달 없이 tee만 설치: " + *candidate);
    }

    // The script is made executable only when its write succeeded.
    if (AtomicFile::write(paths.script(), script(resolved))) ::chmod(paths.script().c_str(), 0755);

    bool hadStatusLine = loaded.settings.contains("statusLine");
    // Settings are written only when the tee replaced a real command or no statusLine existed. One
    // that already names the tee, or a statusLine without a string command, is left on disk as it
    // was.
    if (settingsUsable && (injected.original || !hadStatusLine)) {
        paths.settings.save(loaded, injected.settings);
        appLog("usage: statusLine tee 주입 (원본: " + resolved.value_or("없음") + ")");
    }
}

} // namespace korvid
