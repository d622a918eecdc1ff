// The settings window's font catalogue and downloads, end to end: a
// fontconfig configuration that knows only DejaVu and Noto CJK (so the
// downloaded family is new to the process), the local HTTPS test server
// serving a real font file copied from the system, the real downloader,
// registration and catalogue.
#include "Grelmark/Render/IsolatedFonts.h"
#include "korvid/App/FontWiring.h"
#include "korvid/JscLeakSuppressions.h"
#include "korvid/LogCapture.h"
#include "korvid/Platform/HttpsTestServer.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"
#include "korvid/UI/FontCatalogView.h"
#include "korvid/UI/FontDownloadList.h"
#include "korvid/UI/SettingsWindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

using namespace korvid;
using korvid::test::HttpsTestServer;
using korvid::test::spinUntil;
using korvid::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Stays empty if the system font file cannot be opened, and then every fixture SetUp fails its
// assertion.
QByteArray jetBrainsMono; // read before the isolation hides it

// The steps run in a fixed order: the font file is read, then the fontconfig view is narrowed to
// three families, and only then is the QApplication created.
struct IsolatedFontsApplication : ::testing::Environment {
    void SetUp() override {
        const fs::path dir = grelmark::render::test::systemFontDir("JetBrains Mono");
        QFile file(QString::fromStdString((dir / "JetBrainsMono-Regular.ttf").string()));
        if (file.open(QIODevice::ReadOnly)) jetBrainsMono = file.readAll();
        // Static, so the isolation stays in place for the rest of the process, past TearDown.
        static grelmark::render::test::IsolatedFonts fonts(
            {"DejaVu Sans Mono", "DejaVu Sans", "Noto Sans CJK KR"});
        // An explicitly set platform is kept; otherwise the tests run offscreen without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    // Kept as members because a QApplication needs its argc and argv to stay valid for as long as
    // it exists.
    int argc = 1;
    char name[16] = "korvid-fonts";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

// gtest takes ownership of the environments; the pointers exist only so that registration happens
// during static initialisation.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new IsolatedFontsApplication);
const auto* const logs = ::testing::AddGlobalTestEnvironment(new korvid::test::DiscardLogsEnvironment);

std::string sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Everything under the folder, as names relative to it.
std::vector<std::string> contents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Sorted so that comparisons with the expected lists do not depend on directory iteration
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

// A font file inside the folder is registered with fontconfig.
bool registeredFrom(const fs::path& folder) {
    // FcSetApplication holds only fonts added by the application, not the system fonts.
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(path)).starts_with(folder.string() + "/"))
            return true;
    }
    return false;
}

// The model, wiring and window are optional because they need arguments that open() supplies; each
// test calls open() first.
struct FontCatalogWindowTest : ::testing::Test {
    HttpsTestServer server;
    TempDir home;
    MemoryUserDefaults defaults;
    std::optional<SettingsModel> model;
    std::optional<FontWiring> fonts;
    std::optional<SettingsWindow> window;
    // Counts calls of the callback FontWiring is given, which runs once per completed install.
    int installedCalls = 0;

    void SetUp() override {
        ASSERT_TRUE(server.ready()) << "the test server needs openssl";
        ASSERT_FALSE(jetBrainsMono.isEmpty());
        // Every fixture serves the real font bytes with status 200; only the digest in the
        // manifest varies per test.
        server.route("/fonts/JetBrainsMono-Regular.ttf", {200, jetBrainsMono, {}});
    }

    // The window over a manifest of one package.
    void open(const std::string& family, const std::string& digest) {
        // The manifest names one package holding one file, with its size taken from the served
        // bytes so that only the digest can make the download fail.
        std::ofstream(home / "fonts.json")
            << R"({"site": "fonts", "packages": [{"family": ")" << family
            << R"(", "license": "OFL-1.1", "files": [{"name": "JetBrainsMono-Regular.ttf", "sha256": ")"
            << digest << R"(", "bytes": )" << jetBrainsMono.size() << R"(, "origin": "test"}]}]})";
        FontSetup setup;
        setup.downloadsDir = home / "state" / "fonts";
        setup.bundledDir = home / "shipped";
        setup.manifestFile = home / "fonts.json";
        setup.baseURL = server.base().toStdString();
        setup.extraCAs = server.trusted();
        setup.languages = {"en-US"};
        model.emplace(defaults, "korvid-dev.", (home / "config.toml").string(), setup.languages);
        // Writes each changed configuration to config.toml, which the first test reads back.
        model->onConfigChanged = [this](const KorvidConfig& c) {
            KorvidConfig::save(c, home / "config.toml");
        };
        fonts.emplace(*model, std::move(setup), [this] { ++installedCalls; });
        window.emplace(*model);
        window->resize(640, 820);
        window->show();
        // Building the catalogue begins here, and open() does not return until the catalogue has
        // entries, waiting at most 60 seconds.
        fonts->windowOpened();
        ASSERT_TRUE(spinUntil([&] { return !model->catalog().empty(); }, std::chrono::seconds(60)));
    }
    void TearDown() override {
        // Torn down in reverse order of construction: the window first, then the wiring it was
        // built beside.
        window.reset();
        fonts.reset();
    }

    const FontDownloadList::Line& line(const QString& family) {
        const auto* found = window->fontDownloads()->line(family);
        EXPECT_NE(found, nullptr);
        // A missing line fails the expectation and yields this empty line, whose null widgets the
        // callers' assertions then catch.
        static FontDownloadList::Line none;
        return found ? *found : none;
    }

    void screenshot(const QString& name) {
        if (auto folder = qEnvironmentVariable("KORVID_SCREENSHOT_DIR"); !folder.isEmpty()) {
            // Processes pending events so that queued paints reach the widget before it is
            // grabbed.
            QApplication::processEvents();
            window->grab().save(folder + "/" + name);
        }
    }
};

TEST_F(FontCatalogWindowTest, AGoodDownloadShowsProgressInstallsAndCanBeChosenAtOnce) {
    open("JetBrains Mono", sha256(jetBrainsMono));
    // The catalogue as fontconfig and the faces tell it.
    using Source = FontCatalog::Source;
    // The four system families of the isolated configuration, each with its expected monospace and
    // Hangul flags.
    for (const auto& [family, mono, hangul] :
         {std::tuple{"DejaVu Sans Mono", true, false}, std::tuple{"DejaVu Sans", false, false},
          std::tuple{"Noto Sans Mono CJK KR", true, true}, std::tuple{"Noto Sans CJK KR", false, true}}) {
        SCOPED_TRACE(family);
        const auto* known = model->entry(family);
        ASSERT_NE(known, nullptr);
        EXPECT_EQ(known->isMonospace, mono);
        EXPECT_EQ(known->hasHangul, hangul);
        EXPECT_EQ(known->source, Source::system);
    }
    // Before the download the family is known neither to Qt nor to the picker, only to the
    // download list.
    EXPECT_FALSE(QFontDatabase::families().contains("JetBrains Mono"));
    EXPECT_FALSE(window->fontPicker()->offered().contains("JetBrains Mono"));
    EXPECT_TRUE(window->fontPicker()->offered().contains("DejaVu Sans Mono"));
    const auto& jb = line("JetBrains Mono");
    ASSERT_TRUE(jb.state);
    EXPECT_EQ(jb.state->text(), "내려받을 수 있음");
    EXPECT_TRUE(jb.download->isVisible());
    EXPECT_FALSE(jb.progress->isVisible());
    screenshot("font-catalogue-before.png");

    std::vector<int> shown;
    // Records every value the bar takes, so the test can check the values only rise and end at
    // 1000.
    QObject::connect(jb.progress, &QProgressBar::valueChanged, [&](int value) { shown.push_back(value); });
    jb.download->click();
    // The click updates the line synchronously: it shows 0% before the event loop has turned once.
    EXPECT_EQ(jb.state->text(), "내려받는 중 0%");
    EXPECT_TRUE(jb.progress->isVisible());
    EXPECT_TRUE(jb.cancel->isVisible());
    EXPECT_FALSE(jb.download->isVisible());
    ASSERT_TRUE(spinUntil([&] { return jb.state->text() == "설치됨"; }, std::chrono::seconds(60)))
        << jb.state->text().toStdString();
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 1000);
    EXPECT_FALSE(jb.progress->isVisible());
    EXPECT_EQ(installedCalls, 1);
    // Only the font file lands in the downloads folder, and nothing else is left under the state
    // folder.
    EXPECT_EQ(contents(home / "state"),
              (std::vector<std::string>{"fonts", "fonts/JetBrainsMono-Regular.ttf"}));
    EXPECT_TRUE(registeredFrom(home / "state"));

    // Registered for this process and read into the catalogue again: the
    // picker offers it with the downloaded fonts, and choosing it writes the
    // list through the settings model.
    EXPECT_TRUE(QFontDatabase::families().contains("JetBrains Mono"));
    // The picker is refreshed asynchronously after registration, so the test waits for the family
    // to appear.
    ASSERT_TRUE(spinUntil([&] { return window->fontPicker()->offered().contains("JetBrains Mono"); },
                          std::chrono::seconds(60)));
    const auto* entry = model->entry("JetBrains Mono");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->source, Source::bundled);
    EXPECT_TRUE(entry->isMonospace);
    // Downloaded families are listed ahead of the system ones.
    EXPECT_EQ(window->fontPicker()->offered().front(), "JetBrains Mono"); // the first group
    screenshot("font-catalogue-installed.png");

    ASSERT_TRUE(window->fontPicker()->choose("JetBrains Mono"));
    window->fontPicker()->addButton()->click();
    EXPECT_EQ(model->fonts(), std::vector<std::string>{"JetBrains Mono"});
    EXPECT_EQ(window->fontList()->item(0)->data(Qt::UserRole).toString(), "JetBrains Mono");
    // A family that has been added is no longer offered by the picker.
    EXPECT_FALSE(window->fontPicker()->offered().contains("JetBrains Mono"));
    // The choice reaches disk through the onConfigChanged handler set in open().
    EXPECT_NE(korvid::test::readFile(home / "config.toml").find("font-family = \"JetBrains Mono\""),
              std::string::npos);
}

TEST_F(FontCatalogWindowTest, ABadDigestShowsTheFailureAndLeavesNothingBehind) {
    std::string wrong = sha256(jetBrainsMono);
    // Flips the first hex digit, '0' to '1' and anything else to '0', so the digest always differs
    // from the real one.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    open("Broken Mono", wrong);
    const auto& broken = line("Broken Mono");
    ASSERT_TRUE(broken.download);
    broken.download->click();
    // The download button, relabelled as a retry, marks the end of the failed attempt.
    ASSERT_TRUE(spinUntil([&] { return broken.download->text() == "다시 시도"; }, std::chrono::seconds(60)));
    EXPECT_EQ(broken.state->text(), "파일 검증 실패: JetBrainsMono-Regular.ttf");
    EXPECT_TRUE(broken.download->isVisible());
    EXPECT_FALSE(broken.progress->isVisible());
    EXPECT_EQ(installedCalls, 0);
    // Nothing in the fonts folder, no staging folder beside it, nothing new
    // in the catalogue.
    EXPECT_EQ(contents(home / "state"), std::vector<std::string>{"fonts"});
    EXPECT_FALSE(registeredFrom(home / "state"));
    screenshot("font-catalogue-failed.png");
}

TEST_F(FontCatalogWindowTest, ACancelledDownloadLeavesNothingBehind) {
    open("JetBrains Mono", sha256(jetBrainsMono));
    const auto& jb = line("JetBrains Mono");
    ASSERT_TRUE(jb.download);
    jb.download->click();
    // Cancelled before the event loop runs, so the request cannot have been answered yet.
    jb.cancel->click(); // before the server had a turn to answer
    // A cancelled download returns the line to the state it started in.
    ASSERT_TRUE(spinUntil([&] { return jb.state->text() == "내려받을 수 있음"; }, std::chrono::seconds(60)))
        << jb.state->text().toStdString();
    EXPECT_EQ(installedCalls, 0);
    EXPECT_EQ(contents(home / "state"), std::vector<std::string>{"fonts"});
}

} // namespace
