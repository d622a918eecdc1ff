/*
 * Performs one blocking HTTPS GET for each call to httpsGet. Each hop sends a request on a local
 * QNetworkAccessManager and runs a QEventLoop until the reply finishes. Meanwhile the body is
 * streamed into the caller's sink, and every byte is counted against policy.maxBytes. Qt never
 * follows redirects here: this code checks each 3xx Location for https and, unless allowOtherHosts
 * is set, for the first host, then repeats the loop with the new address. The manager, loop and
 * counters all live on the calling thread's stack, so calls share no state.
 */
#include "korvid/Platform/HttpsFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace korvid {
namespace {

// Builds a result that is not ok, carrying the reason and whatever HTTP status was seen (0 when
// there was no response).
HttpsFetchResult failure(QString why, int status = 0) {
    HttpsFetchResult result;
    result.error = std::move(why);
    result.status = status;
    return result;
}

} // namespace

HttpsFetchResult httpsGet(const QString& address, const HttpsFetchPolicy& policy,
                          const std::function<bool(const QByteArray&)>& sink,
                          const std::function<void(double)>& progress) {
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty())
        return failure("not an https address: " + address);
    // Lower-cased so that a redirect to the same host, differing only in letter case, still counts
    // as the same host.
    const QString firstHost = url.host().toLower();

    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network.setStrictTransportSecurityEnabled(false);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!policy.extraCAs.isEmpty()) tls.addCaCertificates(policy.extraCAs);

    // hop runs from 0 to maxRedirects, so the default of 5 allows six requests: five redirects may
    // be followed, and a sixth 3xx response leaves the loop as too many redirects.
    for (int hop = 0; hop <= policy.maxRedirects; ++hop) {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setTransferTimeout(policy.timeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = network.get(request);

        std::uint64_t received = 0;
        bool tooLarge = false;
        bool sinkFailed = false;
        QEventLoop loop;
        // Drains whatever the reply holds. It runs on each readyRead and once more after the loop,
        // so bytes still buffered when finished fires are not lost. After an abort it does
        // nothing.
        const auto take = [&] {
            if (tooLarge || sinkFailed) return;
            int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400) {
                reply->readAll(); // a redirect's body is not the file
                return;
            }
            QByteArray chunk = reply->readAll();
            received += static_cast<std::uint64_t>(chunk.size());
            // Every byte counts against the cap, including error pages and other non-200 bodies;
            // only bodies with status 200 reach the sink.
            if (policy.maxBytes != 0 && received > policy.maxBytes) {
                tooLarge = true;
                reply->abort();
                return;
            }
            if (status == 200 && !chunk.isEmpty() && !sink(chunk)) {
                sinkFailed = true;
                reply->abort();
                return;
            }
            if (progress && status == 200) {
                // Divides by the announced length, or by the cap when the server sends none. For
                // example, 600 bytes received with no announced length and a 1000-byte cap gives
                // 0.6. The result is clamped to 1.
                auto announced = reply->header(QNetworkRequest::ContentLengthHeader).toULongLong();
                std::uint64_t expected = announced ? announced : policy.maxBytes;
                if (expected) progress(std::min(1.0, double(received) / double(expected)));
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
            // A length past the cap is refused before any of it arrives.
            auto announced = reply->header(QNetworkRequest::ContentLengthHeader).toULongLong();
            int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200 && policy.maxBytes != 0 && announced > policy.maxBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The reply may already be finished, for instance on an immediate failure; exec would then
        // wait for a signal that has already fired.
        if (!reply->isFinished()) loop.exec();
        take();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError networkError = reply->error();
        const QString errorText = reply->errorString();
        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        // Everything needed is read out first; the reply is freed only once control returns to an
        // event loop.
        reply->deleteLater();

        if (tooLarge) {
            auto result = failure("more than " + QString::number(policy.maxBytes) + " bytes", status);
            result.tooLarge = true;
            return result;
        }
        if (sinkFailed) return failure("cannot store the download", status);
        // Location is resolved against the current address, so a relative target keeps this scheme
        // and host before the checks below.
        if (status >= 300 && status < 400 && location.isValid()) {
            QUrl next = url.resolved(location.toUrl());
            if (next.scheme() != "https")
                return failure("redirected away from https: " + next.toString(), status);
            if (!policy.allowOtherHosts && next.host().toLower() != firstHost)
                return failure("redirected to another host: " + next.host(), status);
            url = next;
            continue;
        }
        // Qt's NetworkError codes below ContentAccessDenied are connection and proxy failures.
        // HTTP-level errors such as 404 fall through and are reported as "HTTP status 404"
        // instead.
        if (status == 0 ||
            (networkError != QNetworkReply::NoError && networkError < QNetworkReply::ContentAccessDenied))
            return failure(errorText.isEmpty() ? QStringLiteral("no response") : errorText, status);

        HttpsFetchResult result;
        result.status = status;
        result.finalURL = url.toString();
        result.ok = status == 200 && networkError == QNetworkReply::NoError;
        if (!result.ok) result.error = "HTTP status " + QString::number(status);
        return result;
    }
    return failure("too many redirects");
}

} // namespace korvid
