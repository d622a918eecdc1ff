/*
 * Fetches usage with the stored access token. fetch reads the token, sends one GET on the member
 * network manager, and reports the parsed result through done when the reply finishes. Any failure
 * reports nothing. The finished handler is connected with context_ as its context object, so Qt
 * drops that connection if context_ is destroyed first.
 */
#include "korvid/Platform/OAuthUsageClient.h"

#include "korvid/Model/Agent/ClaudeCredentials.h"
#include "korvid/Model/Agent/ClaudeUsageParser.h"
#include "korvid/Model/Support/AppLog.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace korvid {

namespace {

// Only the literal name localhost or a loopback IP literal counts; other names are not resolved.
bool isLoopback(const QUrl& url) {
    if (url.host() == QStringLiteral("localhost")) return true;
    QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace

QUrl OAuthUsageClient::productionEndpoint() {
    return QUrl(QStringLiteral("https://api.anthropic.com/api/oauth/usage"));
}

OAuthUsageClient::OAuthUsageClient(std::filesystem::path credentialsFile)
    : OAuthUsageClient(std::move(credentialsFile), productionEndpoint()) {}

OAuthUsageClient::OAuthUsageClient(std::filesystem::path credentialsFile, QUrl endpoint)
    : credentials_(std::move(credentialsFile)), endpoint_(std::move(endpoint)) {
    // Plain http is accepted only for a loopback host, such as a local test server; any other
    // endpoint turns fetch into an immediate empty result.
    endpointAllowed_ =
        endpoint_.isValid() && (endpoint_.scheme() == QStringLiteral("https") ||
                                (endpoint_.scheme() == QStringLiteral("http") && isLoopback(endpoint_)));
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network_.setStrictTransportSecurityEnabled(false);
}

void OAuthUsageClient::fetch(std::function<void(std::optional<ClaudeUsage>)> done) {
    // With a disallowed endpoint the credentials file is never read.
    auto token = endpointAllowed_ ? ClaudeCredentials::readAccessToken(credentials_) : std::nullopt;
    if (!token) {
        if (done) done(std::nullopt);
        return;
    }
    QNetworkRequest request(endpoint_);
    QByteArray authorization = "Bearer " + QByteArray::fromStdString(*token);
    // The local token and header bytes are overwritten with zeros once the request has been given
    // them.
    token->assign(token->size(), '\0');
    request.setRawHeader("Authorization", authorization);
    authorization.fill('\0');
    request.setRawHeader("anthropic-beta", "oauth-2025-04-20");
    request.setRawHeader("User-Agent", "claude-code/2.1.0");
    // Redirects are not followed, so the request goes only to endpoint_; a 3xx reply fails the
    // status check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(timeoutMs);

    QNetworkReply* reply = network_.get(request);
    // Aborts once more than maxReplyBytes have arrived. The reply then ends with
    // OperationCanceledError, which the handler turns into an empty body and a failure.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxReplyBytes) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &context_, [reply, done = std::move(done)] {
        // deleteLater only queues deletion, so the reply stays readable for the rest of this
        // handler.
        reply->deleteLater();
        QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // -1 when no HTTP status arrived, for example on a connection failure.
        int status = code.isValid() ? code.toInt() : -1;
        QByteArray body =
            reply->error() == QNetworkReply::OperationCanceledError ? QByteArray() : reply->readAll();
        if (status != 200 || body.isEmpty() || body.size() > maxReplyBytes) {
            appLog("usage: OAuth 조회 실패 status=" + std::to_string(status));
            if (done) done(std::nullopt);
            return;
        }
        if (done)
            done(ClaudeUsageParser::parseOAuthUsage(
                std::string_view(body.constData(), std::size_t(body.size()))));
    });
}

} // namespace korvid
