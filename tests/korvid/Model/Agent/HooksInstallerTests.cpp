/*
 * Tests HooksInstaller, which merges this app's hook command into the agent's settings.json under
 * several event names and can take it out again. Each channel appends its own marker to its
 * command, which lets the installer find its own entries, replace outdated copies and leave other
 * channels' hooks alone. Edits keep the user's other keys, key order and file mode, save a backup
 * of the original bytes once, and refuse to write a file that cannot be read or parsed. The last
 * test runs the command under sh and checks the event file it leaves.
 */
#include "korvid/Model/Agent/ClaudeEventFolder.h"
#include "korvid/Model/Agent/HooksInstaller.h"
#include "korvid/Model/Support/JsonFile.h"

#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvid;
using namespace korvid::test;
using nlohmann::json;

namespace {

constexpr auto release = Brand::Channel::release;

// Each test gets a fresh temporary home. settings is the default path inside it, and the
// installer's backup path is derived from it for the release channel.
struct HooksFixture : ::testing::Test {
    TempDir home;
    std::filesystem::path settings = AgentSettingsFile::defaultPath(home.path());
    HooksInstaller installer{release,
                             AgentSettingsFile(settings, AgentSettingsFile::backupPath(settings, release))};
    std::string command = HooksInstaller::hookCommand(release);

    json load() { return json::parse(readFile(settings)); }
    // The exact entry the installer adds: one command hook and no matcher key.
    json ours() { return {{"hooks", json::array({{{"type", "command"}, {"command", command}}})}}; }
};

// Returns only the permission bits; if stat fails, info stays zeroed and the mode reads as 0.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

// The release marker is not a substring of the dev marker, and the dev command writes to its own
// events folder. The command ends with ": marker" inside the sh -c quotes, a shell no-op that
// keeps the marker searchable.
TEST(HooksInstaller, CommandAndMarkerPerChannel) {
    EXPECT_EQ(HooksInstaller::marker(release), "dev.pelmor.korvid.claude.event");
    EXPECT_EQ(HooksInstaller::marker(Brand::Channel::dev), "dev.pelmor.korvid-dev.claude.event");
    auto dev = HooksInstaller::hookCommand(Brand::Channel::dev);
    EXPECT_NE(dev.find("\"$HOME/.korvid-dev/events\""), std::string::npos);
    EXPECT_TRUE(dev.ends_with(": dev.pelmor.korvid-dev.claude.event'"));
    EXPECT_EQ(dev.find("dev.pelmor.korvid.claude.event"), std::string::npos);
    EXPECT_TRUE(
        HooksInstaller::hookCommand(release).starts_with("sh -c 'umask 077; D=\"$HOME/.korvid/events\";"));
}

TEST_F(HooksFixture, KeepsOtherHooksAndAppendsOursOnce) {
    json original = {
        {"model", "opus"},
        {"hooks",
         {{"Stop",
           json::array({{{"matcher", ""}, {"hooks", json::array({{{"type", "command"}, {"command", "a"}}})}},
                        {{"hooks", json::array({{{"type", "command"}, {"command", "b"}}})}}})},
          {"PreToolUse",
           json::array({{{"hooks", json::array({{{"type", "command"}, {"command", "c"}}})}}})}}}};
    writeFile(settings, original.dump());
    ::chmod(settings.c_str(), 0600);

    LogCapture log;
    // Installing twice leaves one copy of this app's entry per event, appended after the user's
    // entries; each call still logs a line.
    ASSERT_TRUE(installer.setInstalled(true));
    ASSERT_TRUE(installer.setInstalled(true));
    auto after = load();
    EXPECT_EQ(after["model"], "opus");
    EXPECT_EQ(after["hooks"]["PreToolUse"], original["hooks"]["PreToolUse"]);
    auto stop = after["hooks"]["Stop"];
    ASSERT_EQ(stop.size(), 3u);
    EXPECT_EQ(stop[0], original["hooks"]["Stop"][0]);
    EXPECT_EQ(stop[1], original["hooks"]["Stop"][1]);
    EXPECT_EQ(stop[2], ours());
    EXPECT_EQ(after["hooks"]["Notification"], json::array({ours()}));
    EXPECT_EQ(after["hooks"]["SessionStart"], json::array({ours()}));
    // Written as the user's keys stood, the new events after them.
    auto written = JsonFile::parseForEditing(readFile(settings));
    ASSERT_TRUE(written);
    // The file text equals the pretty-printed form of its own parse, so the installer writes in
    // that layout.
    EXPECT_EQ(readFile(settings), JsonFile::pretty(*written));
    std::vector<std::string> keys;
    for (const auto& [key, value] : (*written)["hooks"].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"PreToolUse", "Stop", "Notification", "SessionStart"}));
    // The file's 0600 mode survives the rewrite.
    EXPECT_EQ(modeOf(settings), 0600u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"hooks: 주입 완료", "hooks: 주입 완료"}));

    // The backup holds the bytes from before the first change, and a later
    // change does not replace it.
    auto backup = AgentSettingsFile::backupPath(settings, release);
    EXPECT_EQ(backup.filename(), "settings.json.korvid-backup");
    EXPECT_EQ(readFile(backup), original.dump());
    // Uninstalling brings the content back to the original JSON, and the backup stays as first
    // written.
    ASSERT_TRUE(installer.setInstalled(false));
    EXPECT_EQ(readFile(backup), original.dump());
    EXPECT_EQ(load(), original);
}

TEST_F(HooksFixture, AnOlderCopyIsReplacedAndMovedLast) {
    // An entry whose command holds the release marker but differs from the current command counts
    // as outdated. Installing drops it and appends the current entry after the other entries.
    json old = {{"hooks", json::array({{{"type", "command"},
                                        {"command", "sh -c 'old; dev.pelmor.korvid.claude.event'"}}})}};
    json other = {{"hooks", json::array({{{"type", "command"}, {"command", "notify-me"}}})}};
    writeFile(settings, json({{"hooks", {{"Stop", json::array({old, other})}}}}).dump());
    EXPECT_EQ(installer.status().events.at("Stop"), HooksInstaller::EventState::outdated);
    ASSERT_TRUE(installer.setInstalled(true));
    EXPECT_EQ(load()["hooks"]["Stop"], json::array({other, ours()}));
    EXPECT_EQ(installer.status().events.at("Stop"), HooksInstaller::EventState::installed);
}

TEST_F(HooksFixture, RemovalLeavesNoEmptyHooksAndKeepsSharedEntries) {
    ASSERT_TRUE(installer.setInstalled(true)); // missing file: created with our hooks only
    // No backup is made when there was no file to back up.
    EXPECT_FALSE(std::filesystem::exists(AgentSettingsFile::backupPath(settings, release)));
    auto withExtra = load();
    withExtra["theme"] = "dark";
    // Someone merged another command into our entry: it must survive.
    withExtra["hooks"]["Notification"][0]["hooks"].push_back({{"type", "command"}, {"command", "beep"}});
    writeFile(settings, withExtra.dump());

    // A dev build removing its hooks leaves the release hooks alone.
    HooksInstaller dev(Brand::Channel::dev, AgentSettingsFile(settings, AgentSettingsFile::backupPath(
                                                                            settings, Brand::Channel::dev)));
    // No dev marker appears in the file, so the dev removal succeeds and leaves the content equal
    // to withExtra.
    ASSERT_TRUE(dev.setInstalled(false));
    EXPECT_EQ(load(), withExtra);

    // Removal takes this app's command out of each entry and drops the entries and event arrays
    // left empty. It keeps the Notification entry because beep remains there.
    ASSERT_TRUE(installer.setInstalled(false));
    json expected = {
        {"theme", "dark"},
        {"hooks",
         {{"Notification",
           json::array({{{"hooks", json::array({{{"type", "command"}, {"command", "beep"}}})}}})}}}};
    EXPECT_EQ(load(), expected);

    // When this app's entry was the only hook, the whole hooks key goes, leaving only theme.
    writeFile(settings, R"({"theme":"dark","hooks":{"Stop":[)" + ours().dump() + "]}}");
    ASSERT_TRUE(installer.setInstalled(false));
    EXPECT_EQ(load(), json({{"theme", "dark"}}));
}

TEST_F(HooksFixture, RemovingFromNoFileCreatesNothing) {
    // Removal with no settings file reports success and creates no file.
    ASSERT_TRUE(installer.setInstalled(false));
    EXPECT_FALSE(std::filesystem::exists(settings));
}

TEST_F(HooksFixture, NeverWritesAFileItCannotReadOrParse) {
    const std::string parseFailure = "hooks: settings.json 파싱 실패 — 수정하지 않음 (안전)";
    // A trailing comma, a non-object root, a hooks value that is not an object, and an event value
    // that is not an array all count as parse failures. Install and remove both return false,
    // leave the bytes untouched, log one line each and make no backup.
    for (std::string content :
         {std::string("{\"model\": \"opus\",}"), std::string("[1,2]"), std::string("{\"hooks\": [1]}"),
          std::string("{\"hooks\": {\"Stop\": {}}}")}) {
        writeFile(settings, content);
        LogCapture log;
        EXPECT_FALSE(installer.setInstalled(true)) << content;
        EXPECT_FALSE(installer.setInstalled(false)) << content;
        EXPECT_EQ(readFile(settings), content);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{parseFailure, parseFailure}));
    }
    EXPECT_FALSE(std::filesystem::exists(AgentSettingsFile::backupPath(settings, release)));

    std::filesystem::remove(settings);
    // A directory at the settings path fails at the read step, which logs its own line and leaves
    // the directory in place.
    std::filesystem::create_directories(settings); // exists, cannot be read as a file
    LogCapture log;
    EXPECT_FALSE(installer.setInstalled(true));
    EXPECT_TRUE(std::filesystem::is_directory(settings));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("hooks: settings.json 읽기 실패 — 수정하지 않음 (안전)"));
}

TEST_F(HooksFixture, HookCommandWritesOneCompleteEventUnderSh) {
    auto payload = readAgentFixture("interactive-Stop.json");
    int status = runShell(command, agentFixture("interactive-Stop.json"), {{"HOME", home.path().string()}});
    // The hook must exit 0 and leave exactly one file named digits-digits.json, with no temporary
    // file left behind, inside a 0700 folder and with 0600 permissions.
    EXPECT_EQ(status, 0);

    auto eventsDir = home / ".korvid" / "events";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(eventsDir))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u) << "leftover temporary files?";
    EXPECT_TRUE(std::regex_match(names[0], std::regex("[0-9]{10,}-[0-9]+\\.json"))) << names[0];
    EXPECT_EQ(modeOf(eventsDir), 0700u);
    EXPECT_EQ(modeOf(eventsDir / names[0]), 0600u);

    // The file holds the payload unchanged, and ClaudeEventFolder::parse reads it back with the
    // same event name and session id.
    auto file = json::parse(readFile(eventsDir / names[0]));
    EXPECT_EQ(file["payload"], json::parse(payload));
    auto event = ClaudeEventFolder::parse(eventsDir / names[0]);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventName, "Stop");
    EXPECT_EQ(event->sessionID, "c35f5a1a-6b96-452f-bdbe-571b93d2c9d0");
    // The agent is the hook's parent (or grandparent when sh -c forks);
    // here this test process stands in for it.
    auto pids = event->claudePids;
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end()) << event->pidList();

    // Without a usable home the hook still exits 0 and prints nothing.
    writeFile(home / "blocker", "");
    EXPECT_EQ(runShell(command + " > \"$OUT\" 2>&1", agentFixture("print-Stop.json"),
                       {{"HOME", (home / "blocker").string()}, {"OUT", (home / "out").string()}}),
              0);
    EXPECT_EQ(readFile(home / "out"), "");
}
