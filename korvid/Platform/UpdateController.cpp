/*
 * Runs the update check off the main thread and reports it back on the controller's thread.
 * QtUpdateFeedFetcher reads the feed through httpsGet into memory. checkForUpdates starts a
 * QThread that runs a copy of the UpdateCheck with that fetcher, then queues a call back that
 * clears the checking flag, logs the verdict and emits menuStateChanged and finished. At most one
 * worker thread exists; the next check and the destructor wait for it first.
 */
#include "korvid/Platform/UpdateController.h"

#include "korvid/Model/Support/AppLog.h"

#include <QDesktopServices>
#include <QPointer>
#include <QThread>

namespace korvid {

UpdateFeedFetcher::Response QtUpdateFeedFetcher::fetch(const std::string& url) {
    HttpsFetchPolicy policy;
    policy.allowOtherHosts = true; // release feeds live behind CDNs; https still required
    policy.maxBytes = maxFeedBytes;
    policy.extraCAs = extraCAs_;
    QByteArray body;
    // Each chunk is appended, and returning true lets reading go on; the size bound comes from the
    // policy.
    auto fetched = httpsGet(QString::fromStdString(url), policy, [&](const QByteArray& chunk) {
        body += chunk;
        return true;
    });
    Response response;
    // A refused redirect, a cut transfer or an oversized feed is a failure
    // of the transport, never a verdict.
    response.ok = fetched.ok || (!fetched.tooLarge && !fetched.finalURL.isEmpty());
    response.status = fetched.status;
    response.finalURL = fetched.finalURL.toStdString();
    response.body = body.toStdString();
    response.error = fetched.error.toStdString();
    return response;
}

UpdateController::UpdateController(std::string feedURL, std::string currentVersion, QObject* parent)
    : QObject(parent), check_(std::move(feedURL), std::move(currentVersion)) {
    // Registered so the result type can pass through queued connections.
    qRegisterMetaType<UpdateCheckResult>();
}

UpdateController::~UpdateController() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void UpdateController::startIfConfigured() {
    check_.start();
    if (check_.active()) appLog("updater: 시작 (자동 확인 꺼짐)");
}

bool UpdateController::checkForUpdates() {
    if (!menuItemEnabled()) return false;
    // An earlier thread is waited for and deleted before a new one is made.
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    checking_ = true;
    emit menuStateChanged(false);
    QPointer<UpdateController> self(this);
    // The worker gets copies of the check and the certificates, so it reads no controller member
    // while it runs.
    thread_ = QThread::create([self, check = check_, cas = extraCAs_] {
        QtUpdateFeedFetcher fetcher(cas);
        UpdateCheckResult result = check.check(fetcher);
        QMetaObject::invokeMethod(
            self,
            [self, result] {
                // The QPointer is null if the controller was destroyed in the meantime.
                if (!self) return;
                self->checking_ = false;
                switch (result.status) {
                case UpdateCheckResult::Status::available:
                    appLog("updater: 새 버전 " + result.version);
                    break;
                case UpdateCheckResult::Status::upToDate: appLog("updater: 최신 버전"); break;
                case UpdateCheckResult::Status::failed: appLog("updater: 확인 실패 — " + result.error); break;
                }
                emit self->menuStateChanged(self->menuItemEnabled());
                emit self->finished(result);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

std::optional<QUrl> UpdateController::releasePage(const UpdateCheckResult& result) {
    if (result.status != UpdateCheckResult::Status::available) return std::nullopt;
    QUrl url(QString::fromStdString(result.releasePage), QUrl::StrictMode);
    // Strict parsing, https only and a non-empty host; anything else yields nothing.
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return std::nullopt;
    return url;
}

bool UpdateController::openReleasePage(const UpdateCheckResult& result) {
    auto url = releasePage(result);
    return url && QDesktopServices::openUrl(*url);
}

} // namespace korvid
