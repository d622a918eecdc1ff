#pragma once
// The "check for updates" command.  A build without a feed address keeps the
// menu item disabled and logs the inactive line once; with one, a check
// reads the feed over HTTPS on a worker thread and reports the verdict:
// newer version (with its https release page), up to date, or failed.  A
// failed check is never reported as up to date, and nothing installs
// itself: the user is offered the release page.

#include "korvid/Model/Support/UpdateCheck.h"
#include "korvid/Platform/HttpsFetch.h"

#include <QObject>
#include <QUrl>

#include <optional>

class QThread;

namespace korvid {

// UpdateFeedFetcher over HTTPS: certificates checked, redirects followed
// only to https addresses, the feed held to 1 MiB.
class QtUpdateFeedFetcher : public UpdateFeedFetcher {
public:
    static constexpr std::uint64_t maxFeedBytes = 1024 * 1024;
    explicit QtUpdateFeedFetcher(QList<QSslCertificate> extraCAs = {}) : extraCAs_(std::move(extraCAs)) {}
    Response fetch(const std::string& url) override;

private:
    QList<QSslCertificate> extraCAs_;
};

class UpdateController : public QObject {
    Q_OBJECT
public:
    // `feedURL` is the build's feed (UpdateCheck::configuredFeed()).
    UpdateController(std::string feedURL, std::string currentVersion, QObject* parent = nullptr);
    ~UpdateController() override;

    // At start-up: logs the inactive line once when the build has no feed.
    void startIfConfigured();
    // Whether the menu item is enabled: a feed exists and no check runs.
    bool menuItemEnabled() const { return check_.active() && !checking_; }

    // Starts a check; `finished` follows.  False when none can start.
    bool checkForUpdates();

    // The release page to open for a result, only an https address.
    static std::optional<QUrl> releasePage(const UpdateCheckResult& result);
    // Opens it with the desktop; false when the address is not https.
    static bool openReleasePage(const UpdateCheckResult& result);

    void setExtraCAs(QList<QSslCertificate> cas) { extraCAs_ = std::move(cas); }

signals:
    void finished(const korvid::UpdateCheckResult& result);
    void menuStateChanged(bool enabled);

private:
    UpdateCheck check_;
    bool checking_ = false;
    QList<QSslCertificate> extraCAs_;
    QThread* thread_ = nullptr;
};

} // namespace korvid

Q_DECLARE_METATYPE(korvid::UpdateCheckResult)
