/*
 * Checks that UpdateController fetches a release feed over HTTPS from a local HttpsTestServer and
 * sorts the answers into available, up to date or failed. runCheck starts one check and runs the
 * event loop until the finished signal delivers a result. The menu item is disabled during a check
 * and enabled again afterwards. A controller with no feed stays disabled and logs its inactive
 * line once.
 */
#include "korvid/Platform/UpdateController.h"

#include "korvid/LogCapture.h"
#include "korvid/Platform/HttpsTestServer.h"
#include "korvid/Platform/QtTestSupport.h"

#include <gtest/gtest.h>

using namespace korvid;
using korvid::test::HttpsTestServer;
using korvid::test::spinUntil;

namespace {

using Status = UpdateCheckResult::Status;

// The handler is connected before the check starts, so a result that arrives quickly is not
// missed. If the wait times out after 60 s, a default-constructed result is returned and the
// failed expectation is already recorded.
UpdateCheckResult runCheck(UpdateController& updates) {
    std::optional<UpdateCheckResult> result;
    QObject::connect(&updates, &UpdateController::finished, [&](const UpdateCheckResult& r) { result = r; });
    EXPECT_TRUE(updates.checkForUpdates());
    EXPECT_FALSE(updates.menuItemEnabled()); // while it runs
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    return result.value_or(UpdateCheckResult{});
}

TEST(UpdateController, WithoutAFeedTheMenuItemIsDisabledAndSaysSoOnce) {
    korvid::test::LogCapture log;
    // An empty feed address means no checks at all. Calling startIfConfigured twice still logs
    // UpdateCheck::inactiveLine only once.
    UpdateController updates("", "0.1.0");
    updates.startIfConfigured();
    updates.startIfConfigured();
    EXPECT_FALSE(updates.menuItemEnabled());
    EXPECT_FALSE(updates.checkForUpdates());
    EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(UpdateCheck::inactiveLine)});
}

TEST(UpdateController, ChecksTheFeedOverHttps) {
    HttpsTestServer server;
    ASSERT_TRUE(server.ready()) << "the test server needs openssl";
    const QByteArray base = server.base().toUtf8();
    server.route("/newer", {200, R"({"version": "0.10.0", "url": "https://example.org/korvid/0.10.0"})", {}});
    // With the running version "0.9.0", "v0.9" counts as the same version and "0.10.0" counts as
    // newer. This means versions are compared as numbers, not as text, where "0.10" would sort
    // before "0.9".
    server.route("/same", {200, R"({"version": "v0.9", "url": "https://example.org/"})", {}});
    server.route("/moved", {301, {}, {{"Location", base + "/newer"}}});
    server.route("/to-http", {302, {}, {{"Location", "http://127.0.0.1:1/newer"}}});
    server.route("/broken", {500, "oops", {}});
    server.route("/garbage", {200, "<html>", {}});
    // A feed whose release URL is plain http fails, so an http page is never offered.
    server.route("/plain-page", {200, R"({"version": "1.0", "url": "http://example.org/"})", {}});
    // A 2 MiB body of spaces must fail rather than be read whole.
    server.route("/huge", {200, QByteArray(2 * 1024 * 1024, ' '), {}});

    struct Case {
        const char* path;
        Status status;
        bool trusted = true;
    } cases[] = {
        {"/newer", Status::available},     {"/moved", Status::available}, {"/same", Status::upToDate},
        {"/to-http", Status::failed},      {"/broken", Status::failed},   {"/garbage", Status::failed},
        {"/plain-page", Status::failed},   {"/huge", Status::failed},     {"/missing", Status::failed},
        {"/newer", Status::failed, false}, // the certificate is not trusted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.trusted ? "" : " untrusted"));
        UpdateController updates((base + c.path).toStdString(), "0.9.0");
        // Without the test server's certificate among the extra CAs, the TLS handshake cannot
        // succeed. The untrusted case relies on this.
        if (c.trusted) updates.setExtraCAs(server.trusted());
        updates.startIfConfigured();
        EXPECT_TRUE(updates.menuItemEnabled());
        UpdateCheckResult result = runCheck(updates);
        EXPECT_EQ(result.status, c.status) << result.error;
        // After the result arrives, the menu item is enabled again, whatever the outcome was.
        EXPECT_TRUE(updates.menuItemEnabled());
        // Only an https release page is ever offered.
        auto page = UpdateController::releasePage(result);
        EXPECT_EQ(page.has_value(), c.status == Status::available);
        if (page) {
            EXPECT_EQ(page->toString(), "https://example.org/korvid/0.10.0");
        }
    }
}

} // namespace
