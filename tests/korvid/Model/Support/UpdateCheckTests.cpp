/*
 * Tests the update check. compareVersions orders dotted numeric versions or refuses them, and
 * evaluate turns a fetched response into available, upToDate or failed. An UpdateCheck with no
 * feed reports itself inactive and never fetches. The evaluate cases pass in prebuilt
 * UpdateFeedFetcher::Response values, so no network is involved.
 */
#include "korvid/Model/Support/UpdateCheck.h"

#include "tests/korvid/LogCapture.h"

#include <gtest/gtest.h>

using namespace korvid;
using Status = UpdateCheckResult::Status;

// Missing components count as zero and a leading "v" is ignored, so "1.2" equals "1.2.0".
// Components compare as numbers, so 10 beats 9. Empty parts, suffixes, signs, empty input and an
// eleven-digit component are all refused.
TEST(UpdateCheck, VersionsCompareNumerically) {
    struct Case {
        const char* a;
        const char* b;
        // 1 when a is newer, -1 when older, 0 when equal; empty when either side is unreadable.
        std::optional<int> order;
    } cases[] = {
        {"0.10.0", "0.9.1", 1}, {"0.9.1", "0.10.0", -1}, {"1.2", "1.2.0", 0}, {"v1.0.0", "1.0.0", 0},
        {"2", "1.99.99", 1},    {"1.0.10", "1.0.9", 1},  {"1..0", "1.0", {}}, {"1.0-beta", "1.0", {}},
        {"", "1.0", {}},        {"1.0.", "1.0", {}},     {"-1", "1", {}},     {"99999999999", "1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(UpdateCheck, OnlyAClearNewerHttpsReleaseIsOffered) {
    UpdateCheck check("https://updates.example/feed.json", "0.9.1");
    // Builds a response whose transport succeeded; the defaults give a 200 from the feed's own
    // https address, after any redirects.
    auto response = [](std::string body, int status = 200,
                       std::string finalURL = "https://updates.example/feed.json") {
        return UpdateFeedFetcher::Response{true, status, std::move(finalURL), std::move(body), {}};
    };
    struct Case {
        const char* what;
        UpdateFeedFetcher::Response response;
        Status status;
    } cases[] = {
        {"newer", response(R"({"version":"0.10.0","url":"https://example/r"})"), Status::available},
        {"same", response(R"({"version":"0.9.1","url":"https://example/r"})"), Status::upToDate},
        {"older", response(R"({"version":"0.9.0","url":"https://example/r"})"), Status::upToDate},
        {"http release page", response(R"({"version":"1.0","url":"http://example/r"})"), Status::failed},
        {"javascript page", response(R"x({"version":"1.0","url":"javascript:alert(1)"})x"), Status::failed},
        {"unreadable version", response(R"({"version":"next","url":"https://example/r"})"), Status::failed},
        {"no version", response(R"({"url":"https://example/r"})"), Status::failed},
        {"not JSON", response("<html>"), Status::failed},
        {"server error", response(R"({"version":"0.9.1","url":"https://example/r"})", 500), Status::failed},
        {"redirected to http",
         response(R"({"version":"0.9.1","url":"https://example/r"})", 200, "http://evil.example/feed.json"),
         Status::failed},
        {"transport error", {false, 0, {}, {}, "TLS handshake failed"}, Status::failed},
    };
    for (const auto& c : cases) {
        auto result = check.evaluate(c.response);
        EXPECT_EQ(result.status, c.status) << c.what;
        // Every failure carries an error message and no other status does, so the error string
        // alone tells whether the check failed.
        EXPECT_EQ(result.status == Status::failed, !result.error.empty()) << c.what;
        // A release page is handed out only with available, so an http or javascript URL never
        // reaches the caller.
        if (c.status == Status::available)
            EXPECT_EQ(result.releasePage, "https://example/r");
        else
            EXPECT_TRUE(result.releasePage.empty()) << c.what;
    }
}

TEST(UpdateCheck, WithoutAFeedItIsInactiveAndSaysSoOnce) {
    test::LogCapture log;
    // An empty feed address leaves the check inactive; starting it twice still logs the inactive
    // line only once.
    UpdateCheck check("", "0.9.1");
    EXPECT_FALSE(check.active());
    check.start();
    check.start();
    EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(UpdateCheck::inactiveLine)});

    struct NeverFetcher : UpdateFeedFetcher {
        Response fetch(const std::string&) override {
            ADD_FAILURE() << "fetched without a feed";
            return {};
        }
    } fetcher;
    // Both an empty feed and a plain http feed fail without calling fetch; NeverFetcher would
    // record a test failure if they did.
    EXPECT_EQ(check.check(fetcher).status, Status::failed);
    EXPECT_EQ(UpdateCheck("http://updates.example/feed.json", "0.9.1").check(fetcher).status, Status::failed);

    UpdateCheck configured("https://updates.example/feed.json", "0.9.1");
    EXPECT_TRUE(configured.active());
    configured.start();
    // A configured check logs nothing when started, so the inactive line is still the only one.
    EXPECT_EQ(log.lines().size(), 1u);
    // The default build names no feed.
    EXPECT_EQ(UpdateCheck::configuredFeed(), "");
}
