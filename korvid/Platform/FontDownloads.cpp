#include "korvid/Platform/FontDownloads.h"

#include "korvid/Model/Support/AppLog.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

#include <fontconfig/fontconfig.h>

#include <fstream>

namespace korvid {
namespace fs = std::filesystem;

bool FontRegistry::registerFile(const fs::path& file) {
    bool registered = false;
    if (FcInit()) {
        registered = FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                            reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        registered = QFontDatabase::addApplicationFont(QFile::decodeName(file.c_str())) >= 0 || registered;
    return registered;
}

int FontRegistry::registerFolder(const fs::path& folder) {
    std::error_code ec;
    int count = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto extension = it->path().extension();
        if ((extension != ".ttf" && extension != ".otf") || !it->is_regular_file(ec)) continue;
        if (registerFile(it->path())) ++count;
    }
    return count;
}

bool FontRegistry::registerBundled(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        appLog("FontLoader: Fonts 리소스 디렉토리 없음");
        return false;
    }
    int count = registerFolder(folder);
    appLog("FontLoader: 번들 폰트 " + std::to_string(count) + "개 등록");
    return count > 0;
}

int FontRegistry::registerDownloaded(const fs::path& folder) {
    int count = registerFolder(folder);
    if (count > 0) appLog("fonts: 내려받은 글꼴 " + std::to_string(count) + "개 등록");
    return count;
}

FontFetcher::Result QtFontFetcher::fetch(const std::string& url, const fs::path& destination,
                                         std::uint64_t maxBytes,
                                         const std::function<void(double)>& progress) {
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    Result result;
    if (!out) {
        result.error = "cannot create " + destination.string();
        return result;
    }
    HttpsFetchPolicy policy;
    policy.maxBytes = maxBytes;
    policy.extraCAs = extraCAs_;
    auto fetched = httpsGet(
        QString::fromStdString(url), policy,
        [&](const QByteArray& chunk) {
            out.write(chunk.constData(), chunk.size());
            return bool(out);
        },
        progress);
    out.close();
    result.status = fetched.status;
    result.tooLarge = fetched.tooLarge;
    // A final response of any status is the installer's to judge; no
    // response, a refused redirect or a cut transfer is a transport error.
    result.ok = fetched.ok || (!fetched.tooLarge && !fetched.finalURL.isEmpty());
    if (!result.ok) result.error = fetched.error.toStdString();
    return result;
}

FontDownloads::FontDownloads(fs::path fontsDir, FontManifest manifest, std::string baseURL, QObject* parent)
    : QObject(parent), dir_(std::move(fontsDir)), manifest_(std::move(manifest)),
      baseURL_(std::move(baseURL)) {}

FontDownloads::~FontDownloads() {
    for (QThread* thread : threads_) {
        thread->wait();
        delete thread;
    }
}

bool FontDownloads::install(const QString& family) {
    if (running_.contains(family)) return false;
    running_.append(family);
    threads_.removeIf([](QThread* thread) {
        if (!thread->isFinished()) return false;
        delete thread;
        return true;
    });
    QPointer<FontDownloads> self(this);
    const std::string name = family.toStdString();
    QThread* thread = QThread::create(
        [self, name, family, dir = dir_, manifest = manifest_, baseURL = baseURL_, cas = extraCAs_] {
            QtFontFetcher fetcher(cas);
            FontInstaller installer(dir, manifest, baseURL, fetcher);
            auto failed = installer.install(name, [&](double fraction) {
                QMetaObject::invokeMethod(
                    self,
                    [self, family, fraction] {
                        if (self) emit self->progress(family, fraction);
                    },
                    Qt::QueuedConnection);
            });
            QString error = failed ? describe(*failed) : QString();
            QMetaObject::invokeMethod(
                self,
                [self, family, error, dir] {
                    if (!self) return;
                    self->running_.removeAll(family);
                    if (error.isEmpty()) FontRegistry::registerDownloaded(dir);
                    emit self->finished(family, error);
                },
                Qt::QueuedConnection);
        });
    threads_.append(thread);
    thread->start();
    return true;
}

QString FontDownloads::describe(const FontInstallError& error) {
    const QString file = QString::fromStdString(error.file);
    switch (error.kind) {
    case FontInstallError::Kind::notAvailable: return "이 글꼴은 내려받을 수 없습니다";
    case FontInstallError::Kind::unsafeName: return "목록의 파일 이름이 안전하지 않습니다: " + file;
    case FontInstallError::Kind::insecureURL: return "https 주소가 아닙니다";
    case FontInstallError::Kind::transport: return "내려받기 실패: " + QString::fromStdString(error.detail);
    case FontInstallError::Kind::badResponse:
        return "서버 응답 오류 (HTTP " + QString::number(error.status) + ")";
    case FontInstallError::Kind::tooLarge: return "파일이 예상보다 큽니다: " + file;
    case FontInstallError::Kind::checksum: return "체크섬이 맞지 않습니다: " + file;
    case FontInstallError::Kind::io:
        return "파일을 저장하지 못했습니다: " + QString::fromStdString(error.detail);
    }
    return "내려받기 실패";
}

} // namespace korvid
