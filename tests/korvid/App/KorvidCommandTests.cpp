// The `korvid agent ...` command line, run as a program with its home in a
// temporary folder.

#include "korvid/Model/Agent/HooksInstaller.h"

#include "korvid/AgentFixtures.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sys/stat.h>

using namespace korvid;
using namespace korvid::test;
using nlohmann::json;

namespace {

// One korvid run: the exit status, or -1 when popen failed or the program did not exit normally,
// and all it wrote to standard output.
struct Result {
    int status = -1;
    std::string out;
};

const std::string thisBuildsKorvid = KORVID_BINARY_DIR "/korvid/korvid";
// The same program built as the release channel, whatever this build's is.
const std::string releaseKorvid = KORVID_BINARY_DIR "/tests/korvid_release_channel";

// Standard error goes to `err` when given.  A command that blocks is ended
// after a few seconds (status 124).
Result korvidCommand(const TempDir& home, const std::string& arguments,
                     const std::string& program = thisBuildsKorvid, const std::string& err = "/dev/null") {
    // HOME points the child at the temporary folder and XDG_CONFIG_HOME is emptied for it;
    // arguments are spliced unquoted, so the shell splits them into words; `timeout 8` yields
    // status 124 for a command that blocks.
    std::string command = "HOME='" + home.path().string() + "' XDG_CONFIG_HOME= timeout 8 '" + program +
                          "' " + arguments + " 2>'" + err + "'";
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    // Reads until the command closes its standard output, appending each chunk as raw bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    // pclose waits for the shell and returns its wait status, decoded the same way runShell does.
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST(KorvidCommand, HooksEventsAndUsage) {
    TempDir home;
    // Without arguments korvid opens the terminal window; --help prints the usage.
    EXPECT_EQ(korvidCommand(home, "--help").status, 0);
    // `--cols` without its value and an unknown agent subcommand both expect status 2, distinct
    // from the 1 given when a settings file cannot be changed.
    EXPECT_EQ(korvidCommand(home, "--cols").status, 2);
    EXPECT_EQ(korvidCommand(home, "agent nonsense").status, 2);

    ASSERT_EQ(korvidCommand(home, "agent hooks install").status, 0);
    // The status command prints JSON with the file's state and one entry per hook event.
    auto status = json::parse(korvidCommand(home, "agent hooks status").out);
    EXPECT_EQ(status["file"], "ok");
    EXPECT_EQ(status["events"],
              json({{"Notification", "installed"}, {"SessionStart", "installed"}, {"Stop", "installed"}}));

    // The installed command, run the way the agent runs it, leaves an event
    // that `agent events` prints and takes away.
    auto settings = json::parse(readFile(home / ".claude" / "settings.json"));
    // The first command of the first Stop entry in the settings that install wrote.
    std::string hook = settings["hooks"]["Stop"][0]["hooks"][0]["command"];
    // Feeds the captured Stop payload on standard input, with HOME set to the temporary folder, as
    // the agent would.
    ASSERT_EQ(runShell(hook, agentFixture("print-Stop.json"), {{"HOME", home.path().string()}}), 0);
    auto events = korvidCommand(home, "agent events");
    ASSERT_EQ(events.status, 0);
    ASSERT_FALSE(events.out.empty());
    // Exactly one newline: one event, printed as one line of JSON.
    EXPECT_EQ(std::count(events.out.begin(), events.out.end(), '\n'), 1);
    auto event = json::parse(events.out);
    EXPECT_EQ(event["eventName"], "Stop");
    EXPECT_EQ(event["sessionID"], "5e167d71-7b00-4af6-a26d-139db6b47a27");
    // A second read prints nothing, so the first read consumed the event.
    EXPECT_EQ(korvidCommand(home, "agent events").out, "");

    ASSERT_EQ(korvidCommand(home, "agent hooks remove").status, 0);
    // Removing leaves an empty object rather than empty hook keys.
    EXPECT_EQ(json::parse(readFile(home / ".claude" / "settings.json")), json::object());

    // A settings file that does not parse is left alone, with a failure status.
    writeFile(home / ".claude" / "settings.json", "{oops");
    EXPECT_EQ(korvidCommand(home, "agent hooks install").status, 1);
    // Byte-identical content, so install wrote nothing over the unparsable file.
    EXPECT_EQ(readFile(home / ".claude" / "settings.json"), "{oops");

    std::filesystem::create_directories(home / ".korvid");
    // The usage command reads this captured status-line payload; the expected percentages and
    // reset times come from it.
    std::filesystem::copy_file(agentFixture("statusline-oauth-ratelimits.json"),
                               home / ".korvid" / "usage.json");
    auto usage = korvidCommand(home, "agent usage");
    ASSERT_EQ(usage.status, 0);
    EXPECT_EQ(json::parse(usage.out), json({{"fiveHourPercent", 42.0},
                                            {"fiveHourResetsAt", "2026-12-12T21:50:03Z"},
                                            {"weeklyPercent", 17.0},
                                            {"weeklyResetsAt", "2026-12-17T20:50:03Z"}}));
}

TEST(KorvidCommand, VersionAndChannelAreTheBuilds) {
    TempDir home;
    const auto version = korvidCommand(home, "--version");
    EXPECT_EQ(version.status, 0);
    // The version line must be three dotted numbers, then the channel in parentheses, dev or
    // release, then a newline.
    EXPECT_TRUE(
        std::regex_match(version.out, std::regex("korvid [0-9]+\\.[0-9]+\\.[0-9]+ \\((dev|release)\\)\n")))
        << version.out;
    // The release-channel program must report release whatever this build's channel is.
    const auto release = korvidCommand(home, "--version", releaseKorvid);
    EXPECT_TRUE(release.out.ends_with(" (release)\n")) << release.out;
}

TEST(KorvidCommand, TheReleaseChannelUsesTheReleaseFiles) {
    TempDir home;
    // An existing settings file, so install has something to back up.
    writeFile(home / ".claude" / "settings.json", "{\"theme\": \"dark\"}\n");
    ASSERT_EQ(korvidCommand(home, "agent hooks install", releaseKorvid).status, 0);
    // The backup keeps the original bytes under the release suffix.
    EXPECT_EQ(readFile(home / ".claude" / "settings.json.korvid-backup"), "{\"theme\": \"dark\"}\n");
    // The release log under .korvid records the finished install.
    EXPECT_NE(readFile(home / ".korvid" / "korvid.log").find(" hooks: 주입 완료\n"), std::string::npos);
    auto settings = json::parse(readFile(home / ".claude" / "settings.json"));
    std::string hook = settings["hooks"]["Stop"][0]["hooks"][0]["command"];
    // The hook written by the release program uses the release events folder.
    EXPECT_NE(hook.find("\"$HOME/.korvid/events\""), std::string::npos) << hook;
    EXPECT_NE(hook.find("dev.pelmor.korvid.claude.event"), std::string::npos) << hook;
    // Nothing of the dev channel's folder or backup is created.
    EXPECT_FALSE(std::filesystem::exists(home / ".korvid-dev"));
    EXPECT_FALSE(std::filesystem::exists(home / ".claude" / "settings.json.korvid-dev-backup"));
}

TEST(KorvidCommand, HostileSettingsNeitherBlockNorGetWritten) {
    TempDir home;
    std::filesystem::create_directories(home / ".claude");
    const auto settings = home / ".claude" / "settings.json";
    const auto err = home / "stderr";
    // A FIFO in place of the settings file: opening it to read would wait for a writer, so a
    // blocking status run would end with 124 instead of 0.
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    auto status = korvidCommand(home, "agent hooks status");
    ASSERT_EQ(status.status, 0) << "a FIFO must not block";
    EXPECT_EQ(json::parse(status.out)["file"], "unreadable");
    // Install refuses with status 1 and gives its reason on standard error.
    EXPECT_EQ(korvidCommand(home, "agent hooks install", thisBuildsKorvid, err.string()).status, 1);
    EXPECT_NE(readFile(err).find("not a regular file"), std::string::npos) << readFile(err);

    std::filesystem::remove(settings);
    // Valid JSON whose hooks value is an array, not an object.
    writeFile(settings, "{\"hooks\": [\"not\", \"events\"]}");
    EXPECT_EQ(json::parse(korvidCommand(home, "agent hooks status").out)["file"], "wrongShape");

    std::filesystem::remove(settings);
    // A relative link target, resolved inside .claude, that does not exist.
    std::filesystem::create_symlink("elsewhere.json", settings);
    EXPECT_EQ(json::parse(korvidCommand(home, "agent hooks status").out)["file"], "danglingLink");
    EXPECT_EQ(korvidCommand(home, "agent hooks install", thisBuildsKorvid, err.string()).status, 1);
    EXPECT_NE(readFile(err).find("does not exist"), std::string::npos) << readFile(err);
    // Install did not create the target through the link.
    EXPECT_FALSE(std::filesystem::exists(home / ".claude" / "elsewhere.json"));

    std::filesystem::remove(settings);
    // Builds {"a": with 10000 opening and 10000 closing brackets: valid JSON far deeper than the
    // 256 levels the error names.
    std::string deep = "{\"a\":";
    for (int i = 0; i < 10000; ++i)
        deep += "[";
    deep += std::string(10000, ']') + "}";
    writeFile(settings, deep);
    EXPECT_EQ(korvidCommand(home, "agent hooks install", thisBuildsKorvid, err.string()).status, 1);
    EXPECT_NE(readFile(err).find("nested deeper than 256 levels"), std::string::npos) << readFile(err);
    // Size unchanged, so the file was not rewritten.
    EXPECT_EQ(std::filesystem::file_size(settings), deep.size());
}
