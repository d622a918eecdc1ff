/*
 * Tests the font settings. FontDefaults picks the CJK fallback face from the user's languages.
 * FontCatalog assigns each installed family a source, and orders and filters what the picker
 * offers. FontManifest decodes the download list, and SettingsModel keeps the user's font list and
 * the download state of each offered family. FakeDownloads feeds the model a manifest, judges
 * installation from real files in a temporary folder, and records started and cancelled downloads,
 * so the model's state changes can be driven step by step.
 */
#include "korvid/Model/Settings/FontCatalog.h"
#include "korvid/Model/Settings/FontDefaults.h"
#include "korvid/Model/Settings/SettingsModel.h"

#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace korvid;
using korvid::test::TempDir;
using Kind = FontInstallState::Kind;
using Source = FontCatalog::Source;
namespace fs = std::filesystem;

namespace {

TEST(FontDefaults, TheFirstLanguageThatNamesAFaceChoosesIt) {
    struct Case {
        std::vector<std::string> languages;
        std::optional<std::string> face;
    } cases[] = {
        {{"ko-KR", "en-US"}, "Noto Sans CJK KR"},
        {{"en-US", "ja-JP", "ko-KR"},
         "Noto Sans CJK JP"}, // the first matching language, not the first prefix
        {{"zh-Hant-TW"}, "Noto Sans CJK TC"},
        {{"zh-HK"}, "Noto Sans CJK TC"},
        {{"zh-TW"}, "Noto Sans CJK TC"}, // Taiwan writes Traditional characters
        {{"zh_TW.UTF-8"}, "Noto Sans CJK TC"},
        {{"zh-MO"}, "Noto Sans CJK TC"},
        {{"zh-Hans-CN"}, "Noto Sans CJK SC"},
        {{"zh"}, "Noto Sans CJK SC"},
        {{"kok-IN", "en"}, std::nullopt}, // Konkani is not Korean
        {{}, std::nullopt},
    };
    // The first language that maps to a face wins, so ja-JP ahead of ko-KR gives the JP face. The
    // Traditional face comes from a Hant script or from the TW, HK and MO regions, also when
    // written with an underscore and an encoding. Other zh tags give SC. The language part must
    // equal ko, so kok-IN gives nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.empty() ? "none" : c.languages.front());
        EXPECT_EQ(FontDefaults::cjk(c.languages), c.face);
    }
    // tail appends the CJK face for the languages, then the symbols font, to an empty list. When
    // the user already lists both, in any order, nothing is appended.
    EXPECT_EQ(FontDefaults::tail({}, {"ko"}),
              (std::vector<std::string>{"Noto Sans CJK KR", "Symbols Nerd Font Mono"}));
    // Nothing the user listed is appended twice.
    EXPECT_EQ(FontDefaults::tail({"Symbols Nerd Font Mono", "Noto Sans CJK KR"}, {"ko"}),
              std::vector<std::string>{});
}

// Makes a catalog entry with the given family, monospace flag and source. The fifth field is true
// just for bundled entries, and the other two flags are false.
FontCatalog::Entry entry(std::string family, bool mono, Source source = Source::system) {
    return {std::move(family), mono, false, false, source == Source::bundled, source};
}

TEST(FontCatalog, SourcesOrderAndThePickersOffer) {
    // A home and an installation somewhere of their own; the system's font
    // folders are the real ones.
    const std::string home = (std::filesystem::temp_directory_path() / "korvid-home").string();
    const std::string prefix = (std::filesystem::temp_directory_path() / "korvid-prefix").string();
    // The places are the user download folder, the installation's own font folder and the home
    // folder.
    const FontCatalog::Places places{home + "/.korvid/fonts", prefix + "/share/korvid/fonts", home};
    struct Case {
        const char* family;
        std::string path;
        Source source;
    } cases[] = {
        {"Symbols Nerd Font Mono", "", Source::bundled},
        {"X", "", Source::system},
        {"X", home + "/.korvid/fonts/X.ttf", Source::bundled},
        {"X", home + "/.korvid/fonts-staging/X.ttf", Source::system}, // a neighbour is not inside
        {"X", prefix + "/share/korvid/fonts/X.otf", Source::bundled},
        {"X", home + "/.local/share/fonts/X.ttf", Source::user},
        {"X", home + "/.fonts/X.ttf", Source::user},
        {"X", "/usr/local/share/fonts/X.ttf", Source::user},
        {"X", "/usr/share/fonts/truetype/X.ttf", Source::system},
    };
    // The symbols family counts as bundled by name even with no path, and any other family with no
    // path is system. A path is bundled only inside one of the two korvid font folders, not in a
    // sibling whose name merely starts the same (fonts-staging). The home font folders and
    // /usr/local/share/fonts are user, and /usr/share/fonts is system.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FontCatalog::sourceFor(c.family, c.path, places), c.source);
    }

    std::vector<FontCatalog::Entry> catalog{
        entry("noto Sans", false), entry("DejaVu Sans Mono", true), entry("Mine Mono", true, Source::user),
        entry("Symbols Nerd Font Mono", true, Source::bundled), entry("Alpha", false)};
    // sort orders by family name, ignoring case and source, so the lower-case name sorts as if
    // capitalised and sources end up interleaved.
    FontCatalog::sort(catalog);
    std::vector<std::string> order;
    for (const auto& e : catalog)
        order.push_back(e.family);
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "DejaVu Sans Mono", "Mine Mono", "noto Sans",
                                               "Symbols Nerd Font Mono"}));

    // Flattens the picker groups into source and family names, keeping group order and entry
    // order.
    auto offer = [&](std::vector<std::string> fonts, std::string_view search) {
        std::vector<std::pair<Source, std::vector<std::string>>> out;
        for (const auto& group : FontCatalog::pickerGroups(catalog, fonts, search)) {
            out.emplace_back(group.source, std::vector<std::string>{});
            for (const auto* e : group.entries)
                out.back().second.push_back(e->family);
        }
        return out;
    };
    using Offer = std::vector<std::pair<Source, std::vector<std::string>>>;
    // Groups come bundled, then user, then system, each in catalog order. A family already in the
    // list is left out, and a source with no remaining entry gets no group.
    EXPECT_EQ(offer({"DejaVu Sans Mono"}, ""), (Offer{{Source::bundled, {"Symbols Nerd Font Mono"}},
                                                      {Source::user, {"Mine Mono"}},
                                                      {Source::system, {"Alpha", "noto Sans"}}}));
    // The search is a case-insensitive substring match, so MONO finds every monospaced name.
    EXPECT_EQ(offer({}, "MONO"), (Offer{{Source::bundled, {"Symbols Nerd Font Mono"}},
                                        {Source::user, {"Mine Mono"}},
                                        {Source::system, {"DejaVu Sans Mono"}}}));
    // The leading space is kept in the search, so it matches only names with a space before sans.
    // A search that matches nothing gives no groups at all.
    EXPECT_EQ(offer({}, " sans"),
              (Offer{{Source::system, {"DejaVu Sans Mono", "noto Sans"}}})); // not trimmed
    EXPECT_EQ(offer({}, "zzz"), Offer{});
}

TEST(FontManifest, EveryKeyIsRequired) {
    const std::string good =
        R"({"site": "fonts", "packages": [{"family": "Noto Sans CJK KR", "license": "OFL",
        "files": [{"name": "a.otf", "sha256": "ab", "bytes": 12, "origin": "upstream"}]}]})";
    // decode succeeds only when every key is present with the right type. package looks a family
    // up by exact name and returns nullptr when it is absent.
    auto manifest = FontManifest::decode(good);
    ASSERT_TRUE(manifest);
    ASSERT_NE(manifest->package("Noto Sans CJK KR"), nullptr);
    EXPECT_EQ(manifest->package("Noto Sans CJK KR")->files.at(0).bytes, 12u);
    EXPECT_EQ(manifest->package("Noto Sans CJK JP"), nullptr);
    // Each rejected input lacks something: an empty string, an array instead of an object, no
    // site, a package with no license, and a byte count that is negative or written as a string.
    for (const char* bad :
         {"", "[]", R"({"packages": []})", R"({"site": "f", "packages": [{"family": "A", "files": []}]})",
          R"({"site": "f", "packages": [{"family": "A", "license": "x", "files": [
                                {"name": "a", "sha256": "b", "bytes": -1, "origin": "o"}]}]})",
          R"({"site": "f", "packages": [{"family": "A", "license": "x", "files": [
                                {"name": "a", "sha256": "b", "bytes": "12", "origin": "o"}]}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FontManifest::decode(bad));
    }
}

// Serves the test's manifest and answers installed through FontInstaller's static check on dir. It
// accepts every start and records the families started and cancelled.
struct FakeDownloads : FontPackageDownloads {
    FontManifest packages;
    fs::path dir;
    std::vector<std::string> started, cancelled;
    const FontManifest& manifest() const override { return packages; }
    bool isInstalled(const FontPackage& package) const override {
        return FontInstaller::isInstalled(dir, package);
    }
    bool start(const std::string& family) override {
        started.push_back(family);
        return true;
    }
    void cancel(const std::string& family) override { cancelled.push_back(family); }
};

struct FontModelTest : ::testing::Test {
    TempDir home;
    MemoryUserDefaults defaults;
    // The model gets a temporary config path and the languages ko-KR then en-US, which make the KR
    // face the default fallback.
    SettingsModel model{defaults, "korvid-dev.", (home / "config.toml").string(), {"ko-KR", "en-US"}};
    FakeDownloads downloads;

    void SetUp() override {
        downloads.dir = home / "fonts";
        fs::create_directories(downloads.dir);
        // Two packages: the KR face, with files of 5 and 3 bytes, and one more family with a
        // single file.
        downloads.packages.packages = {
            {"Noto Sans CJK KR", "OFL", {{"KR-Regular.otf", "00", 5, "o"}, {"KR-Bold.otf", "00", 3, "o"}}},
            {"Extra Mono", "OFL", {{"Extra.ttf", "00", 4, "o"}}},
        };
        model.installer = &downloads;
    }
    Kind state(const std::string& family) {
        auto it = model.installStates().find(family);
        // Kind(-1) stands for a family with no entry in installStates.
        return it == model.installStates().end() ? Kind(-1) : it->second.kind;
    }
};

TEST_F(FontModelTest, RowsAndTheListKeepAMonospacedPrimary) {
    using Row = SettingsModel::Row;
    std::vector<std::string> saved;
    model.onConfigChanged = [&](const KorvidConfig& config) { saved = config.fontFamilies; };
    // With an empty list the rows show the defaults: monospace as primary, the CJK face from the
    // languages, and the always-present symbols font. The flag turns true once the name is in the
    // user's list, as row 0 shows after the first add.
    EXPECT_EQ(model.rows(), (std::vector<Row>{{"monospace", false, "settings.font.primary.default"},
                                              {"Noto Sans CJK KR", false, "settings.font.fallback.default"},
                                              {"Symbols Nerd Font Mono", false, "settings.font.always"}}));
    model.setCatalog({entry("Sans", false), entry("Mono", true)});
    model.add("Sans"); // proportional into an empty list: the default primary goes first
    EXPECT_EQ(model.fonts(), (std::vector<std::string>{"monospace", "Sans"}));
    EXPECT_EQ(model.rows().at(0), (Row{"monospace", true, "settings.font.primary"}));
    model.add("Mono");
    model.add("Mono"); // already there
    EXPECT_EQ(model.fonts(), (std::vector<std::string>{"monospace", "Sans", "Mono"}));
    EXPECT_FALSE(model.commitOrder({"Sans", "monospace", "Mono"})); // a proportional primary is refused
    EXPECT_FALSE(model.commitOrder(model.fonts()));                 // no change
    EXPECT_TRUE(model.commitOrder({"Mono", "Sans", "monospace"}));
    model.remove("Mono"); // the next first is proportional: the default goes in front, once
    EXPECT_EQ(model.fonts(), (std::vector<std::string>{"monospace", "Sans"}));
    model.remove("Unknown");
    EXPECT_EQ(model.fonts().size(), 2u);
    // saved holds the families from the last onConfigChanged call, and it matches the final list.
    EXPECT_EQ(saved, model.fonts()); // every edit is reported for saving
}

TEST_F(FontModelTest, InstallStatesFollowTheFilesAndTheDownloads) {
    model.refreshInstallStates();
    // The list's default CJK face and every package; the primary and the
    // icon font are never offered.
    EXPECT_EQ(model.downloadableFamilies(), (std::vector<std::string>{"Noto Sans CJK KR", "Extra Mono"}));
    EXPECT_EQ(state("Noto Sans CJK KR"), Kind::notInstalled);

    // All files with their sizes: installed, even when no font of that
    // name is known otherwise (the development channel).
    std::ofstream(downloads.dir / "KR-Regular.otf") << "12345";
    std::ofstream(downloads.dir / "KR-Bold.otf") << "123";
    model.refreshInstallStates();
    EXPECT_EQ(state("Noto Sans CJK KR"), Kind::installed);
    // Rewriting KR-Bold.otf with 4 bytes instead of the manifest's 3 makes the package count as
    // not installed, so each file's size is compared.
    std::ofstream(downloads.dir / "KR-Bold.otf") << "1234";
    model.refreshInstallStates();
    EXPECT_EQ(state("Noto Sans CJK KR"), Kind::notInstalled);
    // A fontAvailable hook that reports the family outweighs the mismatched file on disk.
    model.fontAvailable = [](const std::string& family) { return family == "Noto Sans CJK KR"; };
    model.refreshInstallStates();
    EXPECT_EQ(state("Noto Sans CJK KR"), Kind::installed); // installed elsewhere (the release channel)

    // A download: progress, then success, which tells the application.
    int installed = 0, changes = 0;
    model.onFontsInstalled = [&] { ++installed; };
    model.onInstallStatesChanged = [&] { ++changes; };
    model.install("Extra Mono");
    // A second install while the first is still downloading starts nothing new.
    model.install("Extra Mono"); // already downloading
    EXPECT_EQ(downloads.started, std::vector<std::string>{"Extra Mono"});
    model.installProgress("Extra Mono", 0.5);
    EXPECT_DOUBLE_EQ(model.installStates().at("Extra Mono").progress, 0.5);
    model.refreshInstallStates(); // a running download keeps its state
    EXPECT_EQ(state("Extra Mono"), Kind::downloading);
    model.installFinished("Extra Mono", std::nullopt);
    EXPECT_EQ(state("Extra Mono"), Kind::installed);
    EXPECT_EQ(installed, 1);
    // The start, the progress and the finish each raise a change notice, giving at least three.
    EXPECT_GE(changes, 3);
    model.installProgress("Extra Mono", 0.7); // late: ignored
    EXPECT_EQ(state("Extra Mono"), Kind::installed);

    // A failure keeps its reason until tried again; a cancel goes back.
    model.fontAvailable = nullptr;
    // With fontAvailable cleared and one KR file removed, the KR package is not installed before
    // the failed attempt.
    fs::remove(downloads.dir / "KR-Regular.otf");
    model.refreshInstallStates();
    model.install("Noto Sans CJK KR");
    model.installFinished("Noto Sans CJK KR", "파일 검증 실패: KR-Bold.otf");
    model.refreshInstallStates();
    // The failed state keeps progress 0 and the error text through a refresh.
    EXPECT_EQ(model.installStates().at("Noto Sans CJK KR"),
              (FontInstallState{Kind::failed, 0, "파일 검증 실패: KR-Bold.otf"}));
    model.install("Noto Sans CJK KR");
    model.cancelInstall("Noto Sans CJK KR");
    EXPECT_EQ(downloads.cancelled, std::vector<std::string>{"Noto Sans CJK KR"});
    // Cancelling only forwards the request. The state returns to notInstalled when
    // installCancelled arrives, and onFontsInstalled has not fired again.
    model.installCancelled("Noto Sans CJK KR");
    EXPECT_EQ(state("Noto Sans CJK KR"), Kind::notInstalled);
    EXPECT_EQ(installed, 1);

    // A family with no package cannot be downloaded.
    SettingsModel japanese(defaults, "korvid-dev.", "", {"ja"});
    japanese.installer = &downloads;
    japanese.refreshInstallStates();
    EXPECT_EQ(japanese.installStates().at("Noto Sans CJK JP").kind, Kind::notAvailable);
    japanese.install("Noto Sans CJK JP");
    // Asking for it anyway marks it failed without starting a download. started still holds only
    // the three earlier starts: Extra Mono once and the KR face twice.
    EXPECT_EQ(japanese.installStates().at("Noto Sans CJK JP").kind, Kind::failed);
    EXPECT_EQ(downloads.started.size(), 3u);
}

} // namespace
