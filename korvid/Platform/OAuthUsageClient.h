#pragma once
// One GET of the agent maker's usage endpoint, authorised with the agent's
// OAuth token.  The token is read from the credentials file for each
// request and goes nowhere but into that request's header: the request goes
// only to the fixed HTTPS endpoint (certificates checked by Qt's defaults),
// follows no redirect, stores nothing and gives up after 10 seconds.

#include "korvid/Model/Agent/ClaudeUsage.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>

namespace korvid {

class OAuthUsageClient {
public:
    static constexpr int timeoutMs = 10000;
    static constexpr qint64 maxReplyBytes = 1024 * 1024;

    static QUrl productionEndpoint();

    explicit OAuthUsageClient(std::filesystem::path credentialsFile);
    // Tests only: a different endpoint, refused (every fetch fails quietly)
    // unless it is HTTPS or plain HTTP on the loopback interface.
    OAuthUsageClient(std::filesystem::path credentialsFile, QUrl endpoint);

    // `done` runs on the Qt event loop with the parsed figures, or with
    // nothing when there is no token, the request failed (logged as
    // "usage: OAuth 조회 실패 status=<code>", -1 without an HTTP answer) or the
    // reply held no figures.
    void fetch(std::function<void(std::optional<ClaudeUsage>)> done);

private:
    std::filesystem::path credentials_;
    QUrl endpoint_;
    bool endpointAllowed_ = false;
    QNetworkAccessManager network_;
    QObject context_; // ends pending callbacks with the client
};

} // namespace korvid
