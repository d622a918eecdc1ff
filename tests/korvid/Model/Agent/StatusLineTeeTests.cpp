/*
 * Tests StatusLineTee::install, which replaces the statusLine command in settings with a tee
 * script, saves the replaced command in a JSON file and puts it into the script's forwarding line.
 * TeeFixture gives each test a temporary home and the Paths derived from it. install is called
 * again to show that a tee already in place is left as it is. The tests also cover circular
 * originals, which are dropped, and truncated settings, which are not touched. The generated
 * script is run through runShell to check what it copies and forwards.
 */
#include "korvid/Model/Agent/StatusLineTee.h"
#include "korvid/Model/Support/Text.h"

#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvid;
using namespace korvid::test;
using nlohmann::json;

namespace {

struct TeeFixture : ::testing::Test {
    TempDir home;
    StatusLineTee::Paths paths = StatusLineTee::Paths::forHome(home.path());
    std::string tee = paths.script().string();

    json settings() { return json::parse(readFile(paths.settings.path())); }
    void writeSettings(const json& value) { writeFile(paths.settings.path(), value.dump()); }
    std::string lastLine() {
        auto text = readFile(paths.script());
        auto lines = text::splitLines(text);
        // The forwarding pipe is the script's second-to-last line. Scripts shorter than two lines
        // give an empty string.
        return lines.size() >= 2 ? std::string(lines[lines.size() - 2]) : "";
    }
};

} // namespace

TEST_F(TeeFixture, ReplacesTheStatusLineAndForwardsToTheOriginal) {
    json original = {{"model", "opus"},
                     {"statusLine", {{"type", "command"}, {"command", "~/bin/line.sh"}, {"padding", 2}}}};
    writeSettings(original);
    LogCapture log;
    StatusLineTee::install(paths);

    json expected = original;
    // Settings keep only type and command for the tee, so padding from the original is dropped.
    // The saved original also holds only the command.
    expected["statusLine"] = {{"type", "command"}, {"command", tee}};
    EXPECT_EQ(settings(), expected);
    EXPECT_EQ(readFile(paths.original()), R"({"command":"~/bin/line.sh"})");
    EXPECT_EQ(lastLine(), "printf '%s' \"$T\" | ~/bin/line.sh");
    struct stat info {};
    ASSERT_EQ(::stat(paths.script().c_str(), &info), 0);
    // The mask includes the special bits, so the mode must be exactly 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // The backup holds the settings as first written, before the tee.
    EXPECT_EQ(readFile(paths.settings.backup()), original.dump());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"usage: statusLine tee 주입 (원본: ~/bin/line.sh)"}));

    // The next launch finds the tee in place: the settings stay as they
    // are, the script is written again from the saved original.
    auto before = readFile(paths.settings.path());
    // With the script deleted, install finds its own tee in settings and leaves the settings byte
    // for byte. It rebuilds the forwarding line from the saved original and logs nothing new.
    std::filesystem::remove(paths.script());
    StatusLineTee::install(paths);
    EXPECT_EQ(readFile(paths.settings.path()), before);
    EXPECT_EQ(lastLine(), "printf '%s' \"$T\" | ~/bin/line.sh");
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(TeeFixture, NoStatusLineAndNoSavedOriginal) {
    writeSettings({{"model", "opus"}});
    LogCapture log;
    StatusLineTee::install(paths);
    EXPECT_EQ(settings()["statusLine"], json({{"type", "command"}, {"command", tee}}));
    // With nothing to forward to, the script is script(nullopt) and no original file is written.
    EXPECT_EQ(readFile(paths.script()), StatusLineTee::script(std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(paths.original()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"usage: statusLine tee 주입 (원본: 없음)"}));
}

TEST_F(TeeFixture, CircularOriginalsInstallTheTeeAlone) {
    const std::string prefix = "usage: statusLine 원본 해석 불가(순환) — 전달 없이 tee만 설치: ";
    // Another tee whose saved original names that same tee again.
    auto other = home / "old" / "statusline-tee.sh";
    writeFile(home / "old" / "statusline-original.json", json({{"command", other.string()}}).dump());
    writeSettings({{"statusLine", {{"type", "command"}, {"command", other.string()}}}});
    // Settings point at another tee whose saved original names that tee again, and a stale
    // original of our own is also present. Install must remove the stale file, log the cycle, and
    // then log the tee install with no original.
    writeFile(paths.original(), R"({"command":"stale"})");
    {
        LogCapture log;
        StatusLineTee::install(paths);
        EXPECT_EQ(readFile(paths.script()), StatusLineTee::script(std::nullopt));
        EXPECT_FALSE(std::filesystem::exists(paths.original()));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{prefix + other.string(),
                                                         "usage: statusLine tee 주입 (원본: 없음)"}));
    }
    // A saved original that is the tee itself.
    writeFile(paths.original(), json({{"command", tee}}).dump());
    LogCapture log;
    StatusLineTee::install(paths);
    EXPECT_FALSE(std::filesystem::exists(paths.original()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{prefix + tee}));
}

TEST(StatusLineTee, ResolvesAtMostThreeTeeHops) {
    // "/tN/statusline-tee.sh" forwards to the next one; the last forwards to
    // a real command.
    auto chain = [](int hops) {
        return [hops](const std::filesystem::path& file) -> std::optional<std::string> {
            // Reads N from the parent folder name, so /t2/statusline-tee.sh gives 2.
            int n = std::stoi(file.parent_path().filename().string().substr(1));
            if (n + 1 < hops) return "/t" + std::to_string(n + 1) + "/statusline-tee.sh";
            return "  real-line  \n";
        };
    };
    const std::string tee = "/home/dev/.korvid/statusline-tee.sh";
    // With three hops allowed, chain(3) goes /t0, /t1, /t2 and then reaches the real command,
    // trimmed. chain(4) needs a fourth read and gives nullopt.
    EXPECT_EQ(StatusLineTee::resolveOriginal("/t0/statusline-tee.sh", tee, 3, chain(3)), "real-line");
    EXPECT_EQ(StatusLineTee::resolveOriginal("/t0/statusline-tee.sh", tee, 3, chain(4)), std::nullopt);
    // A compound command that reaches a tee, a blank command, our own tee with arguments, or no
    // command at all each give nullopt.
    EXPECT_EQ(StatusLineTee::resolveOriginal("echo; /t0/statusline-tee.sh --x", tee, 3, chain(1)),
              std::nullopt);
    EXPECT_EQ(StatusLineTee::resolveOriginal(" \n", tee, 3, chain(1)), std::nullopt);
    EXPECT_EQ(StatusLineTee::resolveOriginal(tee + " --x", tee, 3, chain(1)), std::nullopt);
    EXPECT_EQ(StatusLineTee::resolveOriginal(std::nullopt, tee, 3, chain(1)), std::nullopt);
}

// Truncated settings are neither rewritten nor backed up, and nothing is logged. The script is
// still written from the saved original.
TEST_F(TeeFixture, UnreadableSettingsAreLeftAlone) {
    writeFile(paths.settings.path(), "{\"statusLine\": ");
    writeFile(paths.original(), R"({"command":"my-line"})");
    LogCapture log;
    StatusLineTee::install(paths);
    EXPECT_EQ(readFile(paths.settings.path()), "{\"statusLine\": ");
    EXPECT_EQ(lastLine(), "printf '%s' \"$T\" | my-line");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(std::filesystem::exists(paths.settings.backup()));
}

TEST_F(TeeFixture, ScriptCopiesTheInputAndRunsTheOriginalUnderSh) {
    writeSettings(
        {{"statusLine", {{"type", "command"}, {"command", "cat > \"$HOME/forwarded\"; echo my status"}}}});
    StatusLineTee::install(paths);
    const auto input = agentFixture("statusline-oauth-ratelimits.json");
    // Runs the tee with the fixture on stdin and its stdout sent to $HOME/out. extra is put in
    // front of the command, for example an environment assignment.
    auto run = [&](const std::string& extra = "") {
        return runShell(extra + "\"$TEE\" > \"$HOME/out\"", input,
                        {{"HOME", home.path().string()}, {"TEE", tee}});
    };
    // Trailing newlines are trimmed from the expected text, because both the forwarded copy and
    // the usage copy come without them.
    auto stripped = readFile(input);
    while (!stripped.empty() && stripped.back() == '\n')
        stripped.pop_back();

    ASSERT_EQ(run(), 0);
    EXPECT_EQ(readFile(home / "out"), "my status\n");
    EXPECT_EQ(readFile(home / "forwarded"), stripped);
    EXPECT_EQ(readFile(paths.usage()), stripped);
    auto stamp = readFile(paths.directory / "usage.stamp");
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.back(), '\n');
    // No file ending in .tmp is left in the folder after the run.
    for (const auto& entry : std::filesystem::directory_iterator(paths.directory))
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();

    // Within 15 seconds the copy is skipped, the original still runs.
    writeFile(paths.usage(), "older");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(readFile(paths.usage()), "older");
    EXPECT_EQ(readFile(home / "out"), "my status\n");

    // A stamp that is not a number does not stop the script.
    writeFile(paths.directory / "usage.stamp", "12ab\n");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(readFile(paths.usage()), stripped);
    EXPECT_EQ(readFile(home / "out"), "my status\n");

    // Nor does one from the future (the clock was set back).
    writeFile(paths.usage(), "older");
    // A stamp far ahead of the clock does not make the copy wait; it is made again.
    writeFile(paths.directory / "usage.stamp", "99999999999\n");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(readFile(paths.usage()), stripped);

    // Reached again through its own forwarding: leaves at once, silently.
    std::filesystem::remove(home / "forwarded");
    // With KORVID_TEE=1 set, the script prints nothing and does not run the original.
    ASSERT_EQ(run("KORVID_TEE=1 "), 0);
    EXPECT_EQ(readFile(home / "out"), "");
    EXPECT_FALSE(std::filesystem::exists(home / "forwarded"));
}
