// The usage monitor against a small HTTP server on the loopback interface
// standing in for the usage endpoint, with the credentials and status-line
// files in a temporary home.

#include "korvid/Platform/ClaudeUsageMonitor.h"

#include "korvid/AgentFixtures.h"
#include "korvid/LogCapture.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace korvid;
using namespace korvid::test;
using nlohmann::json;

namespace {

// Answers every request with the configured status and body, and keeps the
// request texts.
class TestEndpoint {
public:
    TestEndpoint() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (auto* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    auto& buffer = pending[socket];
                    buffer += socket->readAll();
                    if (!buffer.contains("\r\n\r\n")) return;
                    requests.push_back(buffer.toStdString());
                    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + extraHeaders +
                                       "Content-Type: application/json\r\nContent-Length: " +
                                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                       body;
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/api/oauth/usage").arg(server.serverPort())); }

    QTcpServer server;
    int status = 200;
    QByteArray body;
    QByteArray extraHeaders;
    std::vector<std::string> requests;
    std::map<QTcpSocket*, QByteArray> pending;
};

struct UsageMonitorFixture : ::testing::Test {
    UsageMonitorFixture() {
        std::filesystem::copy_file(agentFixture("credentials-format-fake.json"), credentials);
        endpoint.body = json({{"five_hour", {{"utilization", 50}}},
                              {"limits", json::array({{{"kind", "weekly_scoped"},
                                                       {"scope", {{"model", {{"display_name", "Fable"}}}}},
                                                       {"percent", 25}}})}})
                            .dump()
                            .c_str();
    }

    std::unique_ptr<ClaudeUsageMonitor> makeMonitor(QUrl url) {
        auto monitor = std::make_unique<ClaudeUsageMonitor>(
            paths, false, std::make_unique<OAuthUsageClient>(credentials, std::move(url)));
        monitor->onUpdate = [this](const ClaudeUsage& usage) { updates.push_back(usage); };
        return monitor;
    }

    TempDir home;
    std::filesystem::path credentials = home / "credentials.json";
    StatusLineTee::Paths paths = StatusLineTee::Paths::forHome(home.path());
    TestEndpoint endpoint;
    std::vector<ClaudeUsage> updates;
};

} // namespace

TEST_F(UsageMonitorFixture, MergesTheStatusLineCopyAndTheEndpoint) {
    writeFile(paths.usage(), readAgentFixture("statusline-oauth-ratelimits.json"));
    LogCapture log;
    auto monitor = makeMonitor(endpoint.url());
    monitor->start();
    ASSERT_EQ(updates.size(), 1u); // the file, read at once
    EXPECT_EQ(updates[0].fiveHourPercent, 42);
    ASSERT_TRUE(spinUntil([&] { return updates.size() == 2; }));
    EXPECT_EQ(monitor->current().fiveHourPercent, 50);
    EXPECT_EQ(monitor->current().weeklyPercent, 17);
    EXPECT_EQ(monitor->current().fableWeeklyPercent, 25);

    ASSERT_EQ(endpoint.requests.size(), 1u);
    const auto& request = endpoint.requests[0];
    EXPECT_TRUE(request.starts_with("GET /api/oauth/usage HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("Authorization: Bearer sk-ant-oat01-mock-access-token\r\n"), std::string::npos);
    EXPECT_NE(request.find("anthropic-beta: oauth-2025-04-20\r\n"), std::string::npos);
    EXPECT_NE(request.find("User-Agent: claude-code/2.1.0\r\n"), std::string::npos);

    // The tee replaces the file: a weekly-only reading keeps the rest.
    writeFile(paths.directory / "usage.json.1.tmp",
              R"({"rate_limits":{"seven_day":{"used_percentage":60}}})");
    std::filesystem::rename(paths.directory / "usage.json.1.tmp", paths.usage());
    ASSERT_TRUE(spinUntil([&] { return updates.size() == 3; }));
    EXPECT_EQ(monitor->current().weeklyPercent, 60);
    EXPECT_EQ(monitor->current().fiveHourPercent, 50);

    // The same figures again change nothing.
    monitor->refresh();
    spinUntil([&] { return endpoint.requests.size() == 2; });
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(updates.size(), 3u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UsageMonitorFixture, FailuresKeepTheFiguresAndNeverShowTheToken) {
    struct Case {
        int status;
        QByteArray body;
        QByteArray headers;
        std::string line;
    } cases[] = {
        {500, "{}", "", "usage: OAuth 조회 실패 status=500"},
        {302, "", "Location: http://127.0.0.1:1/steal\r\n", "usage: OAuth 조회 실패 status=302"},
        {200, "", "", "usage: OAuth 조회 실패 status=200"},
    };
    for (const auto& c : cases) {
        endpoint.status = c.status;
        endpoint.body = c.body;
        endpoint.extraHeaders = c.headers;
        LogCapture log;
        auto monitor = makeMonitor(endpoint.url());
        monitor->fetchOAuthUsage();
        ASSERT_TRUE(spinUntil([&] { return !log.lines().empty(); })) << c.status;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(monitor->current().isEmpty());
    }
    EXPECT_EQ(endpoint.requests.size(), 3u); // the redirect was not followed

    // Nobody listening: no HTTP answer at all.
    LogCapture log;
    QUrl closed = endpoint.url();
    endpoint.server.close();
    auto monitor = makeMonitor(closed);
    monitor->fetchOAuthUsage();
    ASSERT_TRUE(spinUntil([&] { return !log.lines().empty(); }));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"usage: OAuth 조회 실패 status=-1"});
    EXPECT_TRUE(updates.empty());
}

TEST_F(UsageMonitorFixture, NoTokenOrForeignEndpointSendsNothing) {
    LogCapture log;
    auto refused = makeMonitor(QUrl("http://192.0.2.1/api/oauth/usage"));
    refused->fetchOAuthUsage();
    std::filesystem::remove(credentials);
    auto tokenless = makeMonitor(endpoint.url());
    tokenless->fetchOAuthUsage();
    spinFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(endpoint.requests.empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(OAuthUsageClient::productionEndpoint().toString().toStdString(),
              "https://api.anthropic.com/api/oauth/usage");
}
