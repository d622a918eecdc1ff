#pragma once
// Font files for this process: registering the fonts shipped with the
// application and the downloaded ones (with Qt and with fontconfig, which
// the terminal's renderer asks), and downloading optional font packages
// over HTTPS in the background.

#include "korvid/Model/Settings/FontInstaller.h"
#include "korvid/Model/Settings/FontPackageDownloads.h"
#include "korvid/Platform/HttpsFetch.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

class QThread;

namespace korvid {

class FontRegistry final {
public:
    // Registers one font file for this process only: with fontconfig's
    // current configuration, and with Qt's font database when a
    // QGuiApplication exists.  False when neither took it.
    static bool registerFile(const std::filesystem::path& file);
    // Every .ttf and .otf file (exact lower-case extension) of the folder;
    // returns how many registered.
    static int registerFolder(const std::filesystem::path& folder);

    // The shipped fonts; logs "FontLoader: 번들 폰트 N개 등록", or the
    // missing folder.  True when any registered.
    static bool registerBundled(const std::filesystem::path& folder);
    // The downloaded fonts; logs "fonts: 내려받은 글꼴 N개 등록" when any.
    static int registerDownloaded(const std::filesystem::path& folder);

    // Held around changes to fontconfig's configuration and around reading
    // it off the main thread (the font catalogue).
    static std::mutex& fontconfigLock();
};

// The manifest resource of downloadable packages; when the file is missing
// or does not decode, logs "fonts: 매니페스트 없음 — 내려받기 비활성" and
// gives the empty manifest (nothing can be downloaded).
FontManifest loadFontManifest(const std::filesystem::path& file);

// FontFetcher over HTTPS: certificates checked, redirects only to https on
// the same host, the body held to the manifest's size.
class QtFontFetcher : public FontFetcher {
public:
    explicit QtFontFetcher(QList<QSslCertificate> extraCAs = {}) : extraCAs_(std::move(extraCAs)) {}
    Result fetch(const std::string& url, const std::filesystem::path& destination, std::uint64_t maxBytes,
                 const std::function<void(double fraction)>& progress) override;

private:
    QList<QSslCertificate> extraCAs_;
};

// Runs package installs on worker threads and reports on the thread that
// owns this object.  After a successful install the package's fonts are
// registered before `finished` is emitted.  Destroying it cancels the
// downloads that still run and waits for them.
class FontDownloads : public QObject, public FontPackageDownloads {
    Q_OBJECT
public:
    FontDownloads(std::filesystem::path fontsDir, FontManifest manifest, std::string baseURL,
                  QObject* parent = nullptr);
    ~FontDownloads() override;

    // Trusted besides the system's certificates (tests).
    void setExtraCAs(QList<QSslCertificate> cas) { extraCAs_ = std::move(cas); }

    // Starts the family's download; false when one for it already runs.
    bool install(const QString& family);
    bool isRunning(const QString& family) const { return running_.contains(family); }
    // Stops the family's download; it ends with `cancelled`.
    void cancel(const QString& family);

    const std::filesystem::path& dir() const { return dir_; }

    // FontPackageDownloads
    const FontManifest& manifest() const override { return manifest_; }
    bool isInstalled(const FontPackage& package) const override {
        return FontInstaller::isInstalled(dir_, package);
    }
    bool start(const std::string& family) override { return install(QString::fromStdString(family)); }
    void cancel(const std::string& family) override { cancel(QString::fromStdString(family)); }

    // A failure as the settings window shows it.
    static QString describe(const FontInstallError& error);

signals:
    void progress(const QString& family, double fraction);
    // `error` is empty on success.
    void finished(const QString& family, const QString& error);
    // Stopped by cancel(); nothing was installed.
    void cancelled(const QString& family);

private:
    std::filesystem::path dir_;
    FontManifest manifest_;
    std::string baseURL_;
    QList<QSslCertificate> extraCAs_;
    QStringList running_;
    QMap<QString, std::shared_ptr<std::atomic<bool>>> stops_;
    QList<QThread*> threads_;
};

} // namespace korvid
