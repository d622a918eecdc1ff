/*
 * Tests the settings model that links the settings window to three stores: a KorvidConfig for
 * file-backed values, a user-defaults store whose keys carry a channel prefix, and two manager
 * interfaces for notifications and keep-awake. Fakes record every manager call, so tests can
 * assert the exact order of effects. Callbacks collect each configuration the model reports as
 * changed or reset. Also covered are seeding the dev channel's config folder from the release one,
 * the JSON helper's formatting and tolerance, and switches written straight into the config file.
 */
#include "korvid/Model/Settings/SettingsModel.h"
#include "korvid/Model/Support/DevChannelSeed.h"
#include "korvid/Model/Support/JsonFile.h"

#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

using namespace korvid;
using korvid::test::readFile;
using korvid::test::TempDir;
using korvid::test::writeFile;

namespace {

// Stands in for the notification manager. The fields are what the model reads back, and calls
// records setter calls, resets and change notices in order.
struct FakeNotify : NotificationSettings {
    bool enabled = false, whenVisible = false, sound = true;
    std::vector<std::string> calls;
    bool isEnabled() const override { return enabled; }
    bool notifiesWhenVisible() const override { return whenVisible; }
    bool playsSound() const override { return sound; }
    void setEnabled(bool on) override {
        enabled = on;
        calls.push_back(on ? "enable" : "disable");
    }
    void resetToDefaults() override {
        // Resets to the same values the fields start with, so a reset looks like a fresh manager.
        whenVisible = false, sound = true, enabled = false;
        calls.push_back("reset");
    }
    void settingsChanged() override { calls.push_back("changed"); }
};

// Auto keep-awake starts on, matching the state the reset test expects afterwards.
struct FakeAwake : KeepAwakeSettings {
    bool autoEnabled = true;
    std::vector<std::string> calls;
    bool isAutoEnabled() const override { return autoEnabled; }
    void setAutoEnabled(bool on) override {
        autoEnabled = on;
        calls.push_back(on ? "auto on" : "auto off");
    }
    void reevaluate() override { calls.push_back("reevaluate"); }
};

// defaults, notify and awake are declared before model, so they are built before it and destroyed
// after it. The model only holds pointers to the managers.
struct Settings : ::testing::Test {
    MemoryUserDefaults defaults;
    FakeNotify notify;
    FakeAwake awake;
    SettingsModel model{defaults, "korvid-dev.", "/conf/config.toml"};
    std::vector<KorvidConfig> reported;
    std::vector<KorvidConfig> resets;

    Settings() {
        model.notify = &notify;
        model.awake = &awake;
        model.onConfigChanged = [this](const KorvidConfig& c) { reported.push_back(c); };
        model.onReset = [this](const KorvidConfig& c) { resets.push_back(c); };
    }
};

} // namespace

// load shows values exactly as read, with no clamping and no report. Each setter clamps (font size
// to 6..72, padding to at least 0) and reports only when the clamped value differs from the
// current one. So setFontSize(100) on a shown 100 reports 72, while 72 again or NaN reports
// nothing. Each report is the whole configuration, with the non-GUI fields taken from what was
// loaded.
TEST_F(Settings, GuiValuesAreClampedAndReportedOncePerRealChange) {
    KorvidConfig loaded;
    loaded.fontFamilies = {"Iosevka"};
    loaded.renderer = "cpu";
    loaded.fontSize = 100; // as read from the file: shown, not reported
    model.load(loaded);
    EXPECT_EQ(model.fontSize(), 100);
    EXPECT_TRUE(reported.empty());

    model.setFontSize(100);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(model.fontSize(), 72);
    EXPECT_EQ(reported[0].fontSize, 72);
    EXPECT_EQ(reported[0].renderer, "cpu") << "other fields come from the loaded configuration";

    model.setFontSize(72);
    model.setFontSize(std::nan(""));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(model.fontSize(), 72);

    model.setWindowPadding(-4);
    model.setFontSize(2);
    model.setFonts({"D2Coding", "Iosevka"});
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[1].windowPadding, 0);
    EXPECT_EQ(reported[2].fontSize, 6);
    EXPECT_EQ(reported[3].fontFamilies, (std::vector<std::string>{"D2Coding", "Iosevka"}));
    EXPECT_EQ(model.base(), reported.back());
}

// syncFromManagers only reads manager state. The notify switch goes through the manager's
// setEnabled and never reaches defaults. whenVisible and sound are stored under prefixed keys and
// each sends settingsChanged. Keep-awake is stored, then setAutoEnabled and reevaluate run in that
// order. None of these reach onConfigChanged.
TEST_F(Settings, SwitchesReachManagersAndPrefixedDefaults) {
    model.syncFromManagers();
    EXPECT_TRUE(notify.calls.empty()) << "syncing only copies";
    EXPECT_TRUE(awake.calls.empty());

    model.setNotifyEnabled(true);
    model.setNotifyWhenVisible(true);
    model.setNotifySound(false);
    model.setKeepAwakeAuto(false);
    EXPECT_EQ(notify.calls, (std::vector<std::string>{"enable", "changed", "changed"}));
    EXPECT_EQ(awake.calls, (std::vector<std::string>{"auto off", "reevaluate"}));
    EXPECT_EQ(defaults.boolValue("korvid-dev.notify.whenVisible"), true);
    EXPECT_EQ(defaults.boolValue("korvid-dev.notify.sound"), false);
    EXPECT_EQ(defaults.boolValue("korvid-dev.awake.auto"), false);
    EXPECT_EQ(defaults.boolValue("korvid-dev.notify.enabled"), std::nullopt)
        << "the manager stores its own switch";
    EXPECT_TRUE(reported.empty());
}

// Reset reports once through onReset and never through onConfigChanged. The GUI keys return to 13,
// 8 and no families, while workingDirectory keeps its loaded value. The notify manager gets a
// single reset call rather than setEnabled. Keep-awake is switched back on, re-evaluated and
// stored as true.
TEST_F(Settings, ResetRestoresDefaultsAndReportsOnlyThroughOnReset) {
    KorvidConfig loaded;
    loaded.fontFamilies = {"Iosevka"};
    loaded.fontSize = 20;
    loaded.workingDirectory = "~/src";
    model.load(loaded);
    model.setNotifyEnabled(true);
    model.setKeepAwakeAuto(false);
    notify.calls.clear();
    awake.calls.clear();

    model.resetToDefaults();
    EXPECT_TRUE(reported.empty());
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_TRUE(resets[0].fontFamilies.empty());
    EXPECT_EQ(resets[0].fontSize, 13);
    EXPECT_EQ(resets[0].windowPadding, 8);
    EXPECT_EQ(resets[0].workingDirectory, "~/src");
    EXPECT_EQ(model.fontSize(), 13);
    EXPECT_FALSE(model.notifyEnabled());
    EXPECT_TRUE(model.notifySound());
    EXPECT_TRUE(model.keepAwakeAuto());
    EXPECT_EQ(notify.calls, std::vector<std::string>{"reset"});
    EXPECT_EQ(awake.calls, (std::vector<std::string>{"auto on", "reevaluate"}));
    EXPECT_EQ(defaults.boolValue("korvid-dev.awake.auto"), true);
}

// An empty XDG path means the default ~/.config is used. The release channel never seeds. On dev,
// only config.toml is copied and one line lists what was copied. Once the dev folder exists, a
// later launch copies nothing new and logs nothing. With an absolute XDG path, both folders live
// there and session.json is copied as well.
TEST(DevChannelSeed, CopiesReleaseSettingsOnceOnTheDevChannel) {
    TempDir home;
    test::LogCapture log;
    Brand::UserPaths paths{home.path(), ""};
    writeFile(home / ".config" / "korvid" / "config.toml", "font-size = 15\n");
    writeFile(home / ".config" / "korvid" / "notes.txt", "not copied");

    DevChannelSeed::runAtLaunch(Brand::Channel::release, paths);
    EXPECT_FALSE(std::filesystem::exists(home / ".config" / "korvid-dev"));

    DevChannelSeed::runAtLaunch(Brand::Channel::dev, paths);
    EXPECT_EQ(readFile(home / ".config" / "korvid-dev" / "config.toml"), "font-size = 15\n");
    EXPECT_FALSE(std::filesystem::exists(home / ".config" / "korvid-dev" / "notes.txt"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "migration: 배포판 설정 시드 → " + (home / ".config" / "korvid-dev").string() +
                                  " [\"config.toml\"]");

    writeFile(home / ".config" / "korvid" / "session.json", "{}");
    DevChannelSeed::runAtLaunch(Brand::Channel::dev, paths);
    EXPECT_FALSE(std::filesystem::exists(home / ".config" / "korvid-dev" / "session.json"));
    EXPECT_EQ(log.lines().size(), 1u);

    // With an absolute XDG_CONFIG_HOME both folders live there.
    TempDir xdg;
    writeFile(xdg / "korvid" / "config.toml", "a");
    writeFile(xdg / "korvid" / "session.json", "b");
    DevChannelSeed::runAtLaunch(Brand::Channel::dev, {home.path(), xdg.path()});
    EXPECT_EQ(readFile(xdg / "korvid-dev" / "session.json"), "b");
    EXPECT_EQ(log.lines().back(), "migration: 배포판 설정 시드 → " + (xdg / "korvid-dev").string() +
                                      " [\"config.toml\", \"session.json\"]");

    // A missing source gives an empty list and does not create the target folder.
    EXPECT_TRUE(DevChannelSeed::seedConfigDir(home / "absent", home / "target").empty());
    EXPECT_FALSE(std::filesystem::exists(home / "target"));
}

// pretty sorts keys, indents by two spaces, ends with a line feed and keeps non-ASCII as raw
// UTF-8. An invalid byte becomes U+FFFD instead of failing. parse returns nullopt for truncated
// input and accepts non-object top levels.
TEST(JsonFile, PrettySortedAndTolerant) {
    auto value = nlohmann::json::parse(R"({"b": 1, "a": {"d": [true, null], "c": "\u00e9"}})");
    EXPECT_EQ(JsonFile::pretty(value), "{\n  \"a\": {\n    \"c\": \"é\",\n    \"d\": [\n      true,\n      "
                                       "null\n    ]\n  },\n  \"b\": 1\n}\n");
    EXPECT_EQ(JsonFile::pretty(nlohmann::json(std::string("bad \xff byte"))), "\"bad \xEF\xBF\xBD byte\"\n");
    EXPECT_EQ(JsonFile::parse("{\"a\": "), std::nullopt);
    EXPECT_EQ(JsonFile::parse("[1]"), nlohmann::json::array({1}));

    TempDir dir;
    ASSERT_TRUE(JsonFile::write(dir / "sub" / "x.json", value));
    EXPECT_EQ(JsonFile::read(dir / "sub" / "x.json").value, value);
    writeFile(dir / "bad.json", "{");
    // A file that reads fine but does not parse gives status ok with no value, which keeps I/O
    // failure apart from bad content.
    auto bad = JsonFile::read(dir / "bad.json");
    EXPECT_EQ(bad.status, AtomicFile::ReadStatus::ok);
    EXPECT_EQ(bad.value, std::nullopt);
}

namespace {

// The switches the settings window sets one at a time go straight into the
// configuration file, which keeps its comments, order and other keys.
TEST(SettingsSwitches, WrittenIntoTheFileKeepingEverythingElse) {
    // Each non-GUI setter rewrites the file at once. A changed key is edited in place with its
    // comment re-spaced, and new keys go after the last line. An unknown renderer name is ignored.
    // setScreenChecksums(false) matches the loaded value, so like the repeated clipboard call it
    // writes and reports nothing, leaving four reports.
    TempDir dir;
    auto file = dir / "config.toml";
    writeFile(file, "# my terminal\nrenderer = metal   # the fast one\nfont-size = 15\n\n# end\n");
    MemoryUserDefaults defaults;
    SettingsModel model(defaults, "korvid-dev.", file.string());
    model.load(KorvidConfig::load(file));
    std::vector<KorvidConfig> reported;
    model.onConfigChanged = [&](const KorvidConfig& c) { reported.push_back(c); };

    model.setRenderer("cpu");
    model.setRenderer("vulkan"); // not a renderer: ignored
    model.setAutoResume(true);
    model.setClipboardRead(true);
    model.setClipboardRead(true); // unchanged: nothing written or reported
    model.setScreenChecksums(false);
    model.setImageFileTransmission(true);
    EXPECT_EQ(readFile(file),
              "# my terminal\nrenderer = cpu  # the fast one\nfont-size = 15\n\n# end\n"
              "claude-auto-resume = true\nclipboard-read = true\nimage-file-transmission = true\n");
    ASSERT_EQ(reported.size(), 4u);
    auto reread = KorvidConfig::load(file);
    EXPECT_EQ(reread, reported.back());
    EXPECT_EQ(reread.renderer, "cpu");
    EXPECT_TRUE(reread.claudeAutoResume && reread.clipboardRead && !reread.screenChecksums);
    EXPECT_TRUE(reread.imageFileTransmission);
    EXPECT_FALSE(KorvidConfig{}.imageFileTransmission) << "off unless allowed";
    EXPECT_EQ(reread.fontSize, 15);

    // Duplicates of a key collapse into the first line.
    EXPECT_EQ(
        KorvidConfig::renderingSetting("a = 1\nrenderer = cpu\nrenderer = metal # x\n", "renderer", "metal"),
        "a = 1\nrenderer = metal\n");
    EXPECT_EQ(KorvidConfig::renderingSetting("", "screen-checksums", "true"), "screen-checksums = true\n");
}

} // namespace
