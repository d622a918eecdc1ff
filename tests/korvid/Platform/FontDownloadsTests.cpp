/*
 * Drives the font installer against a local HTTPS server that serves a real system font and a
 * short licence text. The fixture builds a one-package manifest from file names, SHA-256 digests
 * and sizes, runs FontDownloads on the event loop until it finishes, and returns its error text,
 * checking on the way that progress never goes backwards. One test checks that a good install ends
 * up on disk and registered with fontconfig. The other runs a table of bad digests, sizes,
 * redirects, names and transports, and checks that each one leaves the state folder holding only
 * an empty fonts folder.
 */
#include "korvid/Platform/FontDownloads.h"

#include "korvid/Platform/HttpsTestServer.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"

#include <QCryptographicHash>
#include <QProcess>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace korvid;
using korvid::test::HttpsTestServer;
using korvid::test::spinUntil;
using korvid::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A real font file of the machine, found through fontconfig.
QByteArray systemFontBytes() {
    // fc-match prints the path of the file fontconfig picks for the family. If that fails, the
    // path is empty, the open fails and an empty array comes back, which SetUp rejects.
    QProcess match;
    match.start("fc-match", {"-f", "%{file}", "DejaVu Sans Mono"});
    match.waitForFinished(10000);
    QFile file(QString::fromLocal8Bit(match.readAllStandardOutput()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QByteArray::toHex writes lower-case hex, so the digests here are lower case; the upper-case case
// below depends on this.
std::string sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

bool registeredWithFontconfig(const fs::path& file) {
    // Only the application's font set is searched, not the system's, so a match shows that the
    // installer itself added the file.
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
            fs::path(reinterpret_cast<const char*>(path)) == file)
            return true;
    }
    return false;
}

// Everything under the folder, as names relative to it.
std::vector<std::string> contents(const fs::path& folder) {
    std::vector<std::string> names;
    // Folders are listed as well as files, so a leftover staging folder would show up in the
    // comparison.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Sorted because the order of recursive_directory_iterator is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

class FontDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server needs the openssl tool to make its certificate; without it ready() is false
        // and the test stops here.
        ASSERT_TRUE(server.ready()) << "the test server needs openssl";
        font = systemFontBytes();
        ASSERT_FALSE(font.isEmpty());
        server.route("/fonts/TestMono-Regular.ttf", {200, font, {}});
        server.route("/fonts/LICENSE.txt", {200, "free\n", {}});
    }

    FontFile file(const std::string& name, const QByteArray& bytes) {
        // The size and the digest come from the same bytes, so an entry always matches what it was
        // built from unless a test changes one field afterwards.
        return {name, sha256(bytes), static_cast<std::uint64_t>(bytes.size()), "test"};
    }

    // Installs the family from the package's files; the error text.
    QString install(std::vector<FontFile> files, const QString& base = {}) {
        FontManifest manifest;
        manifest.packages.push_back({"Test Mono", "OFL", std::move(files)});
        // A non-empty base replaces the server's own address; below it is used to hand the
        // installer a plain-http base.
        FontDownloads downloads(fontsDir, manifest, (base.isEmpty() ? server.base() : base).toStdString());
        // Trusts the test server's self-signed certificate for this download object only.
        downloads.setExtraCAs(server.trusted());
        std::optional<QString> result;
        lastProgress = 0;
        QObject::connect(&downloads, &FontDownloads::finished,
                         [&](const QString&, const QString& error) { result = error; });
        QObject::connect(&downloads, &FontDownloads::progress, [&](const QString&, double f) {
            EXPECT_GE(f, lastProgress);
            lastProgress = f;
        });
        EXPECT_TRUE(downloads.install("Test Mono"));
        // A second request for the same family while the first is still running must be refused.
        EXPECT_FALSE(downloads.install("Test Mono")); // already running
        // If nothing finishes within 60 s, value_or returns "timed out", so the caller's check on
        // the message fails instead of hanging.
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
        return result.value_or("timed out");
    }

    HttpsTestServer server;
    TempDir home;
    fs::path fontsDir = home / "state" / "fonts";
    QByteArray font;
    double lastProgress = 0;
};

TEST_F(FontDownloadsTest, GoodFilesInstallAndRegister) {
    // Moved on the same host once: followed.
    server.route("/fonts/LICENSE-moved.txt", {302, {}, {{"Location", "/fonts/LICENSE.txt"}}});
    // LICENSE-moved.txt is served through a 302 on the same host, and its digest is that of the
    // "free\n" the target serves.
    QString error = install({file("TestMono-Regular.ttf", font), file("LICENSE-moved.txt", "free\n")});
    EXPECT_EQ(error, "");
    EXPECT_EQ(contents(home / "state"),
              (std::vector<std::string>{"fonts", "fonts/LICENSE-moved.txt", "fonts/TestMono-Regular.ttf"}));
    EXPECT_EQ(korvid::test::readFile(fontsDir / "TestMono-Regular.ttf"), font.toStdString());
    // The last progress value reported must be exactly 1.0.
    EXPECT_DOUBLE_EQ(lastProgress, 1.0);
    EXPECT_TRUE(registeredWithFontconfig(fontsDir / "TestMono-Regular.ttf"));
}

TEST_F(FontDownloadsTest, EachFailureLeavesNothingBehind) {
    // big.ttf is declared as the 5 bytes of "small" but is served as 200,000 bytes, so it trips
    // the size check.
    QByteArray big(200000, 'x');
    server.route("/fonts/big.ttf", {200, big, {}});
    server.route(
        "/fonts/away.ttf",
        {302, {}, {{"Location", server.base("localhost").toUtf8() + "/fonts/TestMono-Regular.ttf"}}});
    server.route("/fonts/plain.ttf",
                 {302, {}, {{"Location", "http://127.0.0.1:" + QByteArray::number(server.port()) + "/x"}}});
    FontFile wrongDigest = file("TestMono-Regular.ttf", font);
    // Changes the first hex digit to a different one, so this digest can never match the bytes.
    wrongDigest.sha256[0] = wrongDigest.sha256[0] == '0' ? '1' : '0';
    FontFile upperDigest = file("TestMono-Regular.ttf", font);
    // A digest with the right value but written in upper case must still be refused.
    std::transform(upperDigest.sha256.begin(), upperDigest.sha256.end(), upperDigest.sha256.begin(),
                   ::toupper);

    struct Case {
        const char* what;
        std::vector<FontFile> files;
        const char* expected; // part of the message
    } cases[] = {
        {"bad digest", {file("LICENSE.txt", "free\n"), wrongDigest}, "파일 검증 실패: TestMono-Regular.ttf"},
        {"upper-case digest", {upperDigest}, "파일 검증 실패"},
        {"oversized", {file("LICENSE.txt", "free\n"), file("big.ttf", "small")}, "큽니다"},
        {"redirect to another host", {file("away.ttf", font)}, "another host"},
        {"redirect to http", {file("plain.ttf", font)}, "away from https"},
        {"missing file", {file("gone.ttf", font)}, "다운로드 실패 (HTTP 404)"},
        {"name with ..", {file("LICENSE.txt", "free\n"), file("../escape.ttf", font)}, "안전하지"},
        {"name with /", {file("sub/x.ttf", font)}, "안전하지"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error = install(c.files);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << error.toStdString();
        // The fonts folder stays empty and no staging folder is left.
        EXPECT_EQ(contents(home / "state"), std::vector<std::string>{"fonts"});
        EXPECT_FALSE(fs::exists(home / "escape.ttf"));
    }
    // The server never received a request for the escaping path, so the name was refused before
    // any fetch.
    EXPECT_EQ(server.requests("/fonts/../escape.ttf"), 0);

    // Not https at all: nothing is fetched.
    EXPECT_TRUE(install({file("TestMono-Regular.ttf", font)}, "http://127.0.0.1:1").contains("https"));
    // A certificate nobody vouches for is refused.
    FontManifest manifest;
    manifest.packages.push_back({"Test Mono", "OFL", {file("TestMono-Regular.ttf", font)}});
    // This fetcher gets no extra trusted certificates, so the self-signed server certificate fails
    // verification.
    QtFontFetcher untrusting;
    FontInstaller installer(fontsDir, manifest, server.base().toStdString(), untrusting);
    auto failed = installer.install("Test Mono");
    ASSERT_TRUE(failed);
    // The refusal is reported as a transport error, and it still leaves nothing behind.
    EXPECT_EQ(failed->kind, FontInstallError::Kind::transport);
    EXPECT_EQ(contents(home / "state"), std::vector<std::string>{"fonts"});
}

} // namespace
