// Hostile files in the home folder where the agent companion expects its
// own or the agent's: FIFOs and devices, links, folders that are not ours,
// absurd nesting and numbers that would not survive a rewrite.  Nothing may
// block, crash, delete what is not ours, or write what the user did not
// mean.

#include "korvid/Model/Agent/ClaudeCredentials.h"
#include "korvid/Model/Agent/ClaudeEvent.h"
#include "korvid/Model/Agent/ClaudeEventFolder.h"
#include "korvid/Model/Agent/ClaudeUsageParser.h"
#include "korvid/Model/Agent/HooksInstaller.h"
#include "korvid/Model/Agent/StatusLineTee.h"
#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/JsonFile.h"
#include "korvid/Model/Support/RegularFile.h"

#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvid;
using namespace korvid::test;

namespace {

// Points the hooks installer, credential reader, status-line tee, event folder, app log and JSON
// parsers at home-folder files that a user or another program replaced with FIFOs, device links,
// symlinks, foreign folders, deeply nested JSON or numbers a rewrite would change. Each test
// checks the public result first: a status code, a refusal reason, a nullopt or a delivered count.
// It then checks that the file system was left as it was, with no new backup or target file and
// the same size and file type. The HostileHome fixture gives every test a fresh temporary home and
// one installer, so each status and setInstalled call reads the same settings and backup paths.
constexpr auto release = Brand::Channel::release;

// Members initialise in declaration order: settings is derived from home and backup from settings,
// and the installer is built from both, so this order must be kept.
struct HostileHome : ::testing::Test {
    TempDir home;
    std::filesystem::path settings = AgentSettingsFile::defaultPath(home.path());
    std::filesystem::path backup = AgentSettingsFile::backupPath(settings, release);
    HooksInstaller installer{release, AgentSettingsFile(settings, backup)};

    // Parent folders are made first. The ASSERT returns only from this helper, so a failed mkfifo
    // reports an error but the calling test keeps going.
    void fifo(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    // Expects setInstalled to refuse in either direction and returns the reason it filled in, so
    // the caller can search it for a phrase.
    std::string why(bool install) {
        std::string reason;
        EXPECT_FALSE(installer.setInstalled(install, &reason));
        return reason;
    }
};

// lstat reports a symlink's own mode rather than its target's. The zeroed struct gives mode 0 when
// the path cannot be read, so the S_IS checks then fail.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode;
}

// `depth` nested objects around a number: {"a":{"a":...1...}}.
std::string nested(std::size_t depth, const std::string& open = "{\"a\":", const std::string& close = "}") {
    std::string text;
    // Reserves exactly depth pieces of open and close plus one byte for the digit. For depth 2
    // with the defaults that is 2*(5+1)+1 = 13, the length of {"a":{"a":1}}.
    text.reserve(depth * (open.size() + close.size()) + 1);
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace

// With the settings path a FIFO, status reports unreadable, and both install and remove refuse
// with a reason naming the file as not regular.
TEST_F(HostileHome, FifosAndDevicesAreRefusedWithoutBlocking) {
    // A FIFO never gets a writer here: opening it for reading would wait
    // forever, and a device would never end.
    fifo(settings);
    EXPECT_EQ(installer.status().code(), "unreadable");
    EXPECT_NE(why(true).find("not a regular file"), std::string::npos);
    EXPECT_NE(why(false).find("not a regular file"), std::string::npos);
    // The refusal comes before any backup is taken, so the FIFO keeps its type and no backup file
    // appears.
    EXPECT_TRUE(S_ISFIFO(modeOf(settings))) << "left as it was";
    EXPECT_FALSE(std::filesystem::exists(backup));

    std::filesystem::remove(settings);
    // A link to /dev/zero leads to a character device, which is also classed unreadable rather
    // than read without end.
    std::filesystem::create_symlink("/dev/zero", settings);
    EXPECT_EQ(installer.status().code(), "unreadable");

    const auto credentials = ClaudeCredentials::defaultPath(home.path());
    fifo(credentials);
    // A FIFO credentials file yields no token instead of waiting for a writer.
    EXPECT_EQ(ClaudeCredentials::readAccessToken(credentials), std::nullopt);

    const auto paths = StatusLineTee::Paths::forHome(home.path());
    fifo(paths.usage());
    fifo(paths.original());
    // load with a 1 MiB cap (1 << 20) reports notRegular for the FIFO rather than opening it.
    EXPECT_EQ(RegularFile::load(paths.usage(), 1 << 20).status, RegularFile::Status::notRegular);
    EXPECT_EQ(StatusLineTee::readOriginal(paths.original()), std::nullopt);

    // The log file: a line is lost, the caller goes on.
    const auto log = home / ".korvid" / "korvid.log";
    fifo(log);
    // The log target is switched to the FIFO and then to a discarding target before the check, so
    // log lines from later tests do not go to this path.
    AppLog::configure({"korvid-test", log, nullptr});
    appLog("hooks: 주입 완료");
    AppLog::configure(discardingLogTarget());
    EXPECT_TRUE(S_ISFIFO(modeOf(log)));
}

// A settings symlink into a dotfiles folder stays a link, and the marker is written into the
// link's target. A link whose target is missing is reported as danglingLink and refused, without
// creating the target or taking a backup.
TEST_F(HostileHome, SettingsThroughALinkAreWrittenThroughItUnlessItPointsNowhere) {
    writeFile(home / "dotfiles" / "claude.json", "{\"theme\": \"dark\"}");
    std::filesystem::create_directories(settings.parent_path());
    std::filesystem::create_symlink("../dotfiles/claude.json", settings);
    ASSERT_TRUE(installer.setInstalled(true));
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    EXPECT_NE(readFile(home / "dotfiles" / "claude.json").find(HooksInstaller::marker(release)),
              std::string::npos);

    // Removing the first install's backup lets the later check show that the refused install took
    // no new backup.
    std::filesystem::remove(settings);
    std::filesystem::remove(backup);
    std::filesystem::create_symlink("../dotfiles/gone.json", settings);
    EXPECT_EQ(installer.status().code(), "danglingLink");
    // Lines are captured from here on, so the refused install must log exactly one line, the one
    // about the missing link target.
    LogCapture log;
    const auto reason = why(true);
    EXPECT_NE(reason.find("does not exist"), std::string::npos) << reason;
    EXPECT_NE(reason.find("gone.json"), std::string::npos) << reason;
    EXPECT_FALSE(std::filesystem::exists(home / "dotfiles" / "gone.json"));
    EXPECT_FALSE(std::filesystem::exists(backup));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("hooks: settings.json 링크 대상 없음")) << log.lines()[0];
}

// A hooks value that is an array or a string, or a Stop entry that is an object, gives wrongShape.
// An extra key holding a number beside an array Stop still gives ok. A top-level array gives
// notAnObject.
TEST_F(HostileHome, StatusTellsAWrongShapedHooksKey) {
    struct Case {
        std::string content;
        std::string_view code;
    };
    const Case cases[] = {
        {"{\"hooks\": [1]}", "wrongShape"},
        {"{\"hooks\": {\"Stop\": {}}}", "wrongShape"},
        {"{\"hooks\": \"none\"}", "wrongShape"},
        {"{\"hooks\": {\"Stop\": [], \"Other\": 1}}", "ok"},
        {"[]", "notAnObject"},
    };
    // Every case overwrites the same file, so status rereads it from disk each round.
    for (const auto& c : cases) {
        writeFile(settings, c.content);
        EXPECT_EQ(installer.status().code(), c.code) << c.content;
    }
}

// For each depth, status reports notEditable and install refuses with the depth reason, logged
// once. The file keeps its exact size and no backup appears. The same nesting inside an event
// payload, a status line or an OAuth usage reply makes each parser return nullopt.
TEST_F(HostileHome, DeepNestingIsRefusedAndNeverWritten) {
    // 10,000 levels would grow to hundreds of megabytes once indented;
    // 1,000,000 would exhaust the stack of a recursive reader or writer.
    for (std::size_t depth : {std::size_t(257), std::size_t(10000), std::size_t(1000000)}) {
        // The outer keep object adds a level, so the levels are depth + 1; the smallest case has
        // 258.
        const std::string content = "{\"keep\": " + nested(depth) + "}";
        writeFile(settings, content);
        EXPECT_EQ(installer.status().code(), "notEditable") << depth;
        LogCapture log;
        const auto reason = why(true);
        EXPECT_NE(reason.find("nested deeper than 256 levels"), std::string::npos) << reason;
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].ends_with("nested deeper than 256 levels")) << log.lines()[0];
        // A size equal to the written content shows the file was not rewritten, not even in part.
        EXPECT_EQ(std::filesystem::file_size(settings), content.size());
        EXPECT_FALSE(std::filesystem::exists(backup));

        // Arrays nest here instead of objects, so both kinds of container meet the limit.
        const std::string payload = "{\"hook_event_name\":\"Stop\",\"deep\":" + nested(depth, "[", "]") + "}";
        EXPECT_EQ(ClaudeEvent::parse("{\"ppids\":[1,2,3],\"payload\":" + payload + "}"), std::nullopt);
        EXPECT_EQ(
            ClaudeUsageParser::parseStatusLine(
                "{\"rate_limits\":{\"five_hour\":{\"used_percentage\":5}},\"x\":" + nested(depth) + "}"),
            std::nullopt);
        EXPECT_EQ(ClaudeUsageParser::parseOAuthUsage(
                      "{\"five_hour\":{\"utilization\":5},\"x\":" + nested(depth, "[", "]") + "}"),
                  std::nullopt);
    }
    // At the limit a file is still the user's settings.
    writeFile(settings, "{\"keep\": " + nested(255) + "}");
    // nested(255) inside the keep object gives 256 levels, which is accepted. Install followed by
    // remove must succeed and leave the installer's pretty form of that same content.
    EXPECT_TRUE(installer.setInstalled(true));
    EXPECT_TRUE(installer.setInstalled(false));
    EXPECT_EQ(readFile(settings),
              JsonFile::pretty(*JsonFile::parseForEditing("{\"keep\": " + nested(255) + "}")));
}

// Install and remove keep the order of keys, the byte order mark and the spelling of numbers.
// Numbers the writer cannot print back exactly are refused.
TEST_F(HostileHome, InstallAndRemoveKeepKeyOrderByteOrderMarkAndNumbers) {
    // Written the way the installer writes, so that the round trip must give
    // back the same bytes.
    const std::string original = std::string(JsonFile::byteOrderMark) + "{\n"
                                                                        "  \"zeta\": true,\n"
                                                                        "  \"model\": \"opus\",\n"
                                                                        "  \"alpha\": {\n"
                                                                        "    \"z\": 1.5,\n"
                                                                        "    \"a\": 12345678901234567890,\n"
                                                                        "    \"m\": -7\n"
                                                                        "  },\n"
                                                                        "  \"permissions\": [\n"
                                                                        "    \"b\",\n"
                                                                        "    \"a\"\n"
                                                                        "  ]\n"
                                                                        "}\n";
    writeFile(settings, original);
    ASSERT_TRUE(installer.setInstalled(true));
    const auto installed = readFile(settings);
    // zeta still comes before model after install, so keys are not sorted on writing.
    EXPECT_TRUE(
        installed.starts_with(std::string(JsonFile::byteOrderMark) + "{\n  \"zeta\": true,\n  \"model\""))
        << installed;
    // The backup holds the untouched original bytes, byte order mark included.
    EXPECT_EQ(readFile(backup), original);
    ASSERT_TRUE(installer.setInstalled(false));
    EXPECT_EQ(readFile(settings), original);

    // Numbers whose value the writer would change are refused, not rounded.
    for (std::string number :
         {"123456789012345678901234567890", "0.1000000000000000055511151231257827", "1e400"}) {
        const std::string content = "{\"limit\": " + number + "}";
        writeFile(settings, content);
        EXPECT_EQ(installer.status().code(), "notEditable") << number;
        const auto reason = why(true);
        // Only the first 20 characters are looked for, so a reason that quotes a long number
        // shortened still passes. For the 30-digit case those characters are 12345678901234567890.
        EXPECT_NE(reason.find(number.substr(0, 20)), std::string::npos) << reason;
        EXPECT_EQ(readFile(settings), content);
    }
    // Other spellings of a value the writer keeps are fine.
    writeFile(settings, "{\"a\": 1.50, \"b\": 1E3, \"c\": -0.0, \"d\": 0.1}");
    // 1.50, 1E3, -0.0 and 0.1 are accepted even though the writer would spell some of them
    // differently.
    EXPECT_TRUE(installer.setInstalled(true));
}

// An events folder that is a symlink or is owned by another uid is refused by every folder call,
// and its files are kept. Our own folder with a loose mode is made 0700 and delivered. A missing
// folder is created with mode 0700.
TEST_F(HostileHome, AnEventsFolderThatIsNotTheUsersOwnIsLeftAlone) {
    // A project folder with JSON files of its own, and an events folder
    // that is a link to it.
    const auto project = home / "project";
    writeFile(project / "package.json", "{}");
    writeFile(project / "1700000000-1.json", "{\"ppids\":[1],\"payload\":{\"hook_event_name\":\"Stop\"}}");
    const auto events = home / ".korvid" / "events";
    std::filesystem::create_directories(events.parent_path());
    std::filesystem::create_symlink(project, events);

    // The hook writes nothing through the link.
    const auto before = std::distance(std::filesystem::directory_iterator(project), {});
    ASSERT_EQ(runShell(HooksInstaller::hookCommand(release), agentFixture("print-Stop.json"),
                       {{"HOME", home.path().string()}}),
              0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(project), {}), before);

    ClaudeEventFolder folder(events);
    LogCapture log;
    int delivered = 0;
    // deliverPending, discardPending and prepare all refuse the linked folder: nothing is
    // delivered and the project's JSON files stay.
    EXPECT_EQ(folder.deliverPending([&](const ClaudeEvent&) { ++delivered; }), 0u);
    folder.discardPending();
    EXPECT_FALSE(folder.prepare());
    EXPECT_TRUE(folder.pendingFiles().empty());
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(std::filesystem::exists(project / "package.json"));
    EXPECT_TRUE(std::filesystem::exists(project / "1700000000-1.json"));
    // The first captured line names the folder path and that it is a symbolic link.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find("symbolic link"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(events.string()), std::string::npos) << log.lines()[0];

    // Another user's folder (only root can make one to test with).
    std::filesystem::remove(events);
    std::filesystem::create_directory(events);
    std::filesystem::copy_file(project / "1700000000-1.json", events / "1700000000-1.json");
    // This step runs only as root. After a chown to another uid, delivery returns 0 and the event
    // file stays. Ownership is then handed back so that the later steps see our own folder.
    if (::geteuid() == 0 && ::chown(events.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(folder.deliverPending({}), 0u);
        EXPECT_TRUE(std::filesystem::exists(events / "1700000000-1.json"));
        EXPECT_NE(log.lines().back().find("owned by another user"), std::string::npos) << log.lines().back();
        ASSERT_EQ(::chown(events.c_str(), ::geteuid(), ::getegid()), 0);
    }

    // Our own folder, made with a loose mode by an older hook: private again,
    // and its events delivered.
    ::chmod(events.c_str(), 0755);
    // Delivery into our own folder at mode 0755 tightens it to 0700, delivers the one event and
    // removes its file.
    EXPECT_EQ(folder.deliverPending([&](const ClaudeEvent&) { ++delivered; }), 1u);
    EXPECT_EQ(modeOf(events) & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(events / "1700000000-1.json"));

    // A missing folder is created private.
    std::filesystem::remove_all(events);
    ::umask(022);
    // With umask 022, a folder created with mode 0777 would end at 0755, so 0700 here shows that
    // prepare sets the mode itself.
    EXPECT_TRUE(folder.prepare());
    EXPECT_TRUE(S_ISDIR(modeOf(events)));
    EXPECT_EQ(modeOf(events) & 0777, 0700u);
}
