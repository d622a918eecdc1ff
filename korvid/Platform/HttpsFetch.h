#pragma once
// One HTTPS GET for the downloads the application makes itself (font
// packages, the update feed).  Certificates are checked, only https
// addresses are read, redirects are followed by hand under a policy, and
// the body is held to a size cap.  Synchronous: it runs a local event loop,
// so call it from a worker thread (or a test).

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <cstdint>
#include <functional>

namespace korvid {

struct HttpsFetchPolicy {
    // Redirects may lead to another host (always https); otherwise only to
    // the same host.
    bool allowOtherHosts = false;
    int maxRedirects = 5;
    std::uint64_t maxBytes = 0;      // 0: no cap
    int timeoutMs = 30000;           // without progress
    QList<QSslCertificate> extraCAs; // trusted besides the system's (tests)
};

struct HttpsFetchResult {
    bool ok = false;  // a response arrived and the body was taken in full
    int status = 0;   // the final HTTP status, 0 without a response
    QString finalURL; // after the redirects followed
    bool tooLarge = false;
    QString error; // when not ok
};

// `sink` receives the body in pieces and returns false to stop (a write
// error).  `progress` gets the fraction of the expected size (the cap, or
// the length the server announced).
HttpsFetchResult httpsGet(const QString& url, const HttpsFetchPolicy& policy,
                          const std::function<bool(const QByteArray&)>& sink,
                          const std::function<void(double)>& progress = nullptr);

} // namespace korvid
