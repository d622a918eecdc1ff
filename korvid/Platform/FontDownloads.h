#pragma once
// Font files for this process: registering the fonts shipped with the
// application and the downloaded ones (with Qt and with fontconfig, which
// the terminal's renderer asks), and downloading optional font packages
// over HTTPS in the background.

#include "korvid/Model/Settings/FontInstaller.h"
#include "korvid/Platform/HttpsFetch.h"

#include <QObject>
#include <QString>

#include <filesystem>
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
};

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
// registered before `finished` is emitted.
class FontDownloads : public QObject {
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

    // A failure as the settings window shows it.
    static QString describe(const FontInstallError& error);

signals:
    void progress(const QString& family, double fraction);
    // `error` is empty on success.
    void finished(const QString& family, const QString& error);

private:
    std::filesystem::path dir_;
    FontManifest manifest_;
    std::string baseURL_;
    QList<QSslCertificate> extraCAs_;
    QStringList running_;
    QList<QThread*> threads_;
};

} // namespace korvid
