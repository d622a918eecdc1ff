/*
 * Tests FontInstaller, which downloads every file of a manifest package from an HTTPS base through
 * a FontFetcher. It checks each file's size and SHA-256 digest, and only then moves the whole set
 * into the fonts folder. FakeFetcher serves bodies from a map instead of the network. The
 * FontInstall fixture builds a two-file package whose digests come from those bodies, so each test
 * can spoil one piece and check both the error returned and what is left on disk.
 */
#include "korvid/Model/Settings/FontInstaller.h"

#include "tests/korvid/LogCapture.h"
#include "tests/korvid/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace korvid;
using korvid::test::readFile;
using korvid::test::TempDir;
using korvid::test::writeFile;

namespace {

// Serves fixed bodies by URL; records what was asked.  Like a careless
// server, it writes the whole body whatever the cap.
struct FakeFetcher : FontFetcher {
    // Records the URL and byte cap of each call and answers status 404 for an unknown URL.
    // Otherwise it writes the whole body to destination even past maxBytes, so any size limit has
    // to be enforced by the installer.
    Result fetch(const std::string& url, const std::filesystem::path& destination, std::uint64_t maxBytes,
                 const std::function<void(double)>& progress) override {
        requests.push_back(url);
        caps.push_back(maxBytes);
        auto it = bodies.find(url);
        if (it == bodies.end()) return {true, 404, {}};
        writeFile(destination, it->second);
        if (progress) progress(1.0);
        return {true, 200, {}};
    }
    std::map<std::string, std::string> bodies;
    std::vector<std::string> requests;
    std::vector<std::uint64_t> caps;
};

const std::string kRegular = "regular font bytes";
const std::string kBold = "bold font bytes";

// Sorted names of the entries directly inside dir, for exact comparison of what install left
// behind.
std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class FontInstall : public ::testing::Test {
public:
    FontInstall() {
        fetcher.bodies[url("Face-Regular.otf")] = kRegular;
        fetcher.bodies[url("Face-Bold.otf")] = kBold;
        // Digests are taken with the installer's own sha256 on a scratch file. The file is removed
        // at once, so the temporary folder holds only what install creates.
        auto digestOf = [&](const std::string& body) {
            writeFile(dir / "scratch", body);
            auto digest = FontInstaller::sha256(dir / "scratch").value();
            std::filesystem::remove(dir / "scratch");
            return digest;
        };
        package = {"Face Mono",
                   "OFL",
                   {{"Face-Regular.otf", digestOf(kRegular), kRegular.size(), "test"},
                    {"Face-Bold.otf", digestOf(kBold), kBold.size(), "test"}}};
    }

    // The fetcher serves only these URLs, so a passing install shows that the base, the manifest
    // site "fonts" and the file name are joined by slashes.
    static std::string url(const std::string& name) { return "https://example.test/fonts/" + name; }

    std::optional<FontInstallError> install(const std::string& base = "https://example.test") {
        // Each call builds a fresh installer over dir/fonts with a manifest holding just the
        // fixture's package, and records every progress fraction.
        FontInstaller installer(dir / "fonts", FontManifest{"fonts", {package}}, base, fetcher);
        return installer.install("Face Mono", [&](double f) { progress.push_back(f); });
    }

    TempDir dir;
    FakeFetcher fetcher;
    FontPackage package;
    std::vector<double> progress;
    test::LogCapture log;
};

} // namespace

TEST_F(FontInstall, VerifiedFilesAreMovedIn) {
    EXPECT_FALSE(install().has_value());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"fonts"}); // no staging folder left
    EXPECT_EQ(entries(dir / "fonts"), (std::vector<std::string>{"Face-Bold.otf", "Face-Regular.otf"}));
    EXPECT_EQ(readFile(dir / "fonts" / "Face-Bold.otf"), kBold);
    // Each file is fetched with its manifest size as the cap, in manifest order.
    EXPECT_EQ(fetcher.caps, (std::vector<std::uint64_t>{kRegular.size(), kBold.size()}));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // A new installer with an empty manifest still finds the package installed, so the check goes
    // by the files in the fonts folder.
    FontInstaller installer(dir / "fonts", {}, "https://example.test", fetcher);
    EXPECT_TRUE(installer.isInstalled(package));
}

// Each case starts from the good package and body, spoils one thing, and expects a specific error
// kind and file name. The bad digest and the oversized body are on the second file, so the first
// file had already arrived, yet the fonts folder must stay empty. A plain http base fails with no
// file named.
TEST_F(FontInstall, EveryFailureLeavesNothingBehind) {
    using Kind = FontInstallError::Kind;
    struct Case {
        const char* what;
        std::function<void(FontInstall&)> spoil;
        Kind kind;
        const char* file;
        std::string base = "https://example.test";
    } cases[] = {
        {"bad digest", [](FontInstall& t) { t.package.files[1].sha256 = std::string(64, '0'); },
         Kind::checksum, "Face-Bold.otf"},
        {"oversized file", [](FontInstall& t) { t.fetcher.bodies[url("Face-Bold.otf")] += "!"; },
         Kind::tooLarge, "Face-Bold.otf"},
        {"missing file", [](FontInstall& t) { t.fetcher.bodies.erase(url("Face-Bold.otf")); },
         Kind::badResponse, "Face-Bold.otf"},
        {"name with ..", [](FontInstall& t) { t.package.files[1].name = "../evil.otf"; }, Kind::unsafeName,
         "../evil.otf"},
        {"name with /", [](FontInstall& t) { t.package.files[1].name = "sub/Face.otf"; }, Kind::unsafeName,
         "sub/Face.otf"},
        {"plain http", [](FontInstall&) {}, Kind::insecureURL, "", "http://example.test"},
    };
    const FontPackage good = package;
    for (auto& c : cases) {
        package = good;
        // The oversized and missing cases change the shared fetcher, so the good body is restored
        // before each case.
        fetcher.bodies[url("Face-Bold.otf")] = kBold;
        c.spoil(*this);
        auto failed = install(c.base);
        ASSERT_TRUE(failed) << c.what;
        EXPECT_EQ(failed->kind, c.kind) << c.what;
        EXPECT_EQ(failed->file, c.file) << c.what;
        // Not even the first, good file is installed, and no staging folder
        // is left beside the fonts folder.
        for (const auto& name : entries(dir.path()))
            EXPECT_EQ(name, "fonts") << c.what;
        if (std::filesystem::exists(dir / "fonts")) {
            EXPECT_TRUE(entries(dir / "fonts").empty()) << c.what;
        }
    }
    // No URL containing .. was ever requested, so the names with .. are refused before any fetch.
    EXPECT_TRUE(std::none_of(fetcher.requests.begin(), fetcher.requests.end(),
                             [](const std::string& u) { return u.find("..") != std::string::npos; }));
}

TEST(FontInstaller, NotAvailableAndSafeNames) {
    TempDir dir;
    FakeFetcher fetcher;
    FontInstaller installer(dir / "fonts", {}, "https://example.test", fetcher);
    // An unknown family fails as notAvailable without a single request.
    auto failed = installer.install("Nothing");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, FontInstallError::Kind::notAvailable);
    EXPECT_TRUE(fetcher.requests.empty());

    for (const char* name : {"Face.otf", "Noto Sans CJK KR-Regular.otf"})
        EXPECT_TRUE(FontInstaller::isSafeFileName(name)) << name;
    // Spaces are allowed. Empty names, dot names, a leading dot, either slash, any .. inside a
    // name and a newline are refused.
    for (const char* name : {"", ".", "..", ".hidden", "a/b", "a\\b", "a..b", "a\nb"})
        EXPECT_FALSE(FontInstaller::isSafeFileName(name)) << name;

    writeFile(dir / "abc", "abc");
    // The standard SHA-256 digest of "abc" in lowercase hex; a missing file gives an empty result.
    EXPECT_EQ(FontInstaller::sha256(dir / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(FontInstaller::sha256(dir / "missing"));
}
