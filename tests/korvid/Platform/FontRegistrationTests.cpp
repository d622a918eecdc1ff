// Fonts registered at start: a helper process that knows no fonts at all (a
// fontconfig configuration without font folders) registers a shipped and a
// downloaded folder, each holding a real font file copied from the system's
// fonts, and reports what fontconfig and Qt's font database know.
#include "korvid/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using korvid::test::TempDir;
namespace fs = std::filesystem;

namespace {

fs::path systemFontFile(const QString& family) {
    QProcess match;
    match.start("fc-match", {"-f", "%{file}", family});
    match.waitForFinished(10000);
    return fs::path(QString::fromLocal8Bit(match.readAllStandardOutput()).toStdString());
}

TEST(FontRegistration, ShippedAndDownloadedFontsBecomeKnownToFontconfigAndQt) {
    TempDir dir;
    const fs::path dejavu = systemFontFile("DejaVu Sans Mono");
    const fs::path jetbrains = systemFontFile("JetBrains Mono");
    ASSERT_TRUE(fs::is_regular_file(dejavu));
    ASSERT_TRUE(fs::is_regular_file(jetbrains));
    fs::create_directories(dir / "share/fonts");
    fs::create_directories(dir / "state/fonts");
    fs::copy_file(dejavu, dir / "share/fonts" / dejavu.filename());
    fs::copy_file(jetbrains, dir / "state/fonts" / jetbrains.filename());
    // Not fonts, or not with the exact extension: left alone.
    std::ofstream(dir / "state/fonts/notes.txt") << "not a font\n";
    fs::copy_file(jetbrains, dir / "state/fonts/Upper.TTF");

    fs::create_directories(dir / "cache");
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                                         "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <cachedir>"
                                      << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
    QProcess helper;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FONTCONFIG_FILE", QString::fromStdString((dir / "fonts.conf").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", QString::fromStdString(dir.path().string()));
    helper.setProcessEnvironment(environment);
    helper.start(KORVID_PLATFORM_HELPER, {"fonts", QString::fromStdString((dir / "share/fonts").string()),
                                          QString::fromStdString((dir / "state/fonts").string()),
                                          "DejaVu Sans Mono", "JetBrains Mono"});
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    EXPECT_EQ(helper.exitCode(), 0) << out.toStdString();
    for (const char* line :
         {"before DejaVu Sans Mono: fontconfig=0 qt=0", "before JetBrains Mono: fontconfig=0 qt=0",
          "after DejaVu Sans Mono: fontconfig=1 qt=1", "after JetBrains Mono: fontconfig=1 qt=1",
          "FontLoader: 번들 폰트 1개 등록", "fonts: 내려받은 글꼴 1개 등록"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line << "\n" << out.toStdString();

    // No shipped folder at all: said once, and the downloads still register.
    helper.start(KORVID_PLATFORM_HELPER,
                 {"fonts", QString::fromStdString((dir / "absent").string()),
                  QString::fromStdString((dir / "state/fonts").string()), "JetBrains Mono"});
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QString second = QString::fromUtf8(helper.readAllStandardOutput());
    EXPECT_TRUE(second.contains(QString::fromUtf8("FontLoader: Fonts 리소스 디렉토리 없음")))
        << second.toStdString();
    EXPECT_TRUE(second.contains("after JetBrains Mono: fontconfig=1 qt=1")) << second.toStdString();
}

} // namespace
