// The `korvid agent ...` command line, run as a program with its home in a
// temporary folder.

#include "korvid/Model/Agent/HooksInstaller.h"

#include "korvid/AgentFixtures.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace korvid;
using namespace korvid::test;
using nlohmann::json;

namespace {

struct Result {
    int status = -1;
    std::string out;
};

Result korvidCommand(const TempDir& home, const std::string& arguments) {
    std::string command = "HOME='" + home.path().string() +
                          "' XDG_CONFIG_HOME= '" KORVID_BINARY_DIR "/korvid/korvid' " + arguments +
                          " 2>/dev/null";
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST(KorvidCommand, HooksEventsAndUsage) {
    TempDir home;
    // Without arguments korvid opens the terminal window; --help prints the usage.
    EXPECT_EQ(korvidCommand(home, "--help").status, 0);
    EXPECT_EQ(korvidCommand(home, "--cols").status, 2);
    EXPECT_EQ(korvidCommand(home, "agent nonsense").status, 2);

    ASSERT_EQ(korvidCommand(home, "agent hooks install").status, 0);
    auto status = json::parse(korvidCommand(home, "agent hooks status").out);
    EXPECT_EQ(status["file"], "ok");
    EXPECT_EQ(status["events"],
              json({{"Notification", "installed"}, {"SessionStart", "installed"}, {"Stop", "installed"}}));

    // The installed command, run the way the agent runs it, leaves an event
    // that `agent events` prints and takes away.
    auto settings = json::parse(readFile(home / ".claude" / "settings.json"));
    std::string hook = settings["hooks"]["Stop"][0]["hooks"][0]["command"];
    ASSERT_EQ(runShell(hook, agentFixture("print-Stop.json"), {{"HOME", home.path().string()}}), 0);
    auto events = korvidCommand(home, "agent events");
    ASSERT_EQ(events.status, 0);
    ASSERT_FALSE(events.out.empty());
    EXPECT_EQ(std::count(events.out.begin(), events.out.end(), '\n'), 1);
    auto event = json::parse(events.out);
    EXPECT_EQ(event["eventName"], "Stop");
    EXPECT_EQ(event["sessionID"], "5e167d71-7b00-4af6-a26d-139db6b47a27");
    EXPECT_EQ(korvidCommand(home, "agent events").out, "");

    ASSERT_EQ(korvidCommand(home, "agent hooks remove").status, 0);
    EXPECT_EQ(json::parse(readFile(home / ".claude" / "settings.json")), json::object());

    // A settings file that does not parse is left alone, with a failure status.
    writeFile(home / ".claude" / "settings.json", "{oops");
    EXPECT_EQ(korvidCommand(home, "agent hooks install").status, 1);
    EXPECT_EQ(readFile(home / ".claude" / "settings.json"), "{oops");

    std::filesystem::create_directories(home / ".korvid");
    std::filesystem::copy_file(agentFixture("statusline-oauth-ratelimits.json"),
                               home / ".korvid" / "usage.json");
    auto usage = korvidCommand(home, "agent usage");
    ASSERT_EQ(usage.status, 0);
    EXPECT_EQ(json::parse(usage.out), json({{"fiveHourPercent", 42.0},
                                            {"fiveHourResetsAt", "2026-12-12T21:50:03Z"},
                                            {"weeklyPercent", 17.0},
                                            {"weeklyResetsAt", "2026-12-17T20:50:03Z"}}));
}
