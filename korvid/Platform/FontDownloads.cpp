/*
 * Registers font files with fontconfig and, when a GUI application exists, with Qt's font
 * database; it also reads the download manifest and runs package downloads. FontDownloads starts
 * one QThread per family install, each with its own stop flag, a QtFontFetcher and a FontInstaller
 * built from copies of its settings. Progress and the outcome come back through queued calls, and
 * a successful package's fonts are registered before finished is emitted. The destructor sets
 * every stop flag and waits for all threads.
 */
#include "korvid/Platform/FontDownloads.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/LocalizedStrings.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace korvid {
namespace fs = std::filesystem;

namespace {

// The fonts of a package just moved into the fonts folder, registered for
// this process (the folder's other fonts are registered already).
void registerPackage(const std::vector<fs::path>& files) {
    int count = 0;
    for (const auto& file : files) {
        auto extension = file.extension();
        // Only .ttf and .otf files are registered; other package files are passed over.
        if ((extension == ".ttf" || extension == ".otf") && FontRegistry::registerFile(file)) ++count;
    }
    if (count > 0) appLog("fonts: 내려받은 글꼴 " + std::to_string(count) + "개 등록");
}

} // namespace

std::mutex& FontRegistry::fontconfigLock() {
    // A function-local static is created once, on first use, even when several threads ask for it
    // first.
    static std::mutex lock;
    return lock;
}

bool FontRegistry::registerFile(const fs::path& file) {
    bool registered = false;
    // The lock covers only fontconfig; Qt's registration below runs outside it.
    if (std::lock_guard hold(fontconfigLock()); FcInit()) {
        registered = FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                            reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    }
    // QFontDatabase needs a GUI application, so in a bare core application only fontconfig learns
    // of the file. The result is true when either one accepted it.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        registered = QFontDatabase::addApplicationFont(QFile::decodeName(file.c_str())) >= 0 || registered;
    return registered;
}

int FontRegistry::registerFolder(const fs::path& folder) {
    std::error_code ec;
    int count = 0;
    // Not recursive; an error opening or stepping through the folder ends the loop with what was
    // counted so far.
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
    // True only when at least one bundled font registered.
    return count > 0;
}

int FontRegistry::registerDownloaded(const fs::path& folder) {
    int count = registerFolder(folder);
    if (count > 0) appLog("fonts: 내려받은 글꼴 " + std::to_string(count) + "개 등록");
    return count;
}

FontManifest loadFontManifest(const fs::path& file) {
    std::optional<FontManifest> manifest;
    // The file is read whole in binary; a read error or undecodable text falls through to an empty
    // manifest.
    if (std::ifstream in(file, std::ios::binary); in) {
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.bad()) manifest = FontManifest::decode(text);
    }
    if (!manifest) {
        appLog("fonts: 매니페스트 없음 — 내려받기 비활성");
        return FontManifest{};
    }
    return *manifest;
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
            // Returning false stops the transfer, either on cancellation or when the file can no
            // longer be written.
            if (cancelled && cancelled->load()) return false;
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
    for (const auto& stop : stops_)
        stop->store(true);
    for (QThread* thread : threads_) {
        thread->wait();
        delete thread;
    }
}

void FontDownloads::cancel(const QString& family) {
    if (auto stop = stops_.value(family)) stop->store(true);
}

bool FontDownloads::install(const QString& family) {
    // Only one install per family runs at a time; a second request while it runs returns false.
    if (running_.contains(family)) return false;
    running_.append(family);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stops_.insert(family, stop);
    // Finished threads from earlier installs are deleted here so that threads_ does not grow
    // without bound.
    threads_.removeIf([](QThread* thread) {
        if (!thread->isFinished()) return false;
        delete thread;
        return true;
    });
    QPointer<FontDownloads> self(this);
    const std::string name = family.toStdString();
    QThread* thread = QThread::create(
        [self, name, family, stop, dir = dir_, manifest = manifest_, baseURL = baseURL_, cas = extraCAs_] {
            QtFontFetcher fetcher(cas);
            FontInstaller installer(dir, manifest, baseURL, fetcher);
            auto failed = installer.install(
                name,
                [&](double fraction) {
                    QMetaObject::invokeMethod(
                        self,
                        [self, family, fraction] {
                            // Progress is dropped when the object is gone or no longer lists the
                            // family as running.
                            if (self && self->running_.contains(family))
                                emit self->progress(family, fraction);
                        },
                        Qt::QueuedConnection);
                },
                stop.get());
            const bool wasCancelled = failed && failed->kind == FontInstallError::Kind::cancelled;
            QString error = failed ? describe(*failed) : QString();
            std::vector<fs::path> files;
            // File paths to register are listed only for a successful install of a package the
            // manifest knows.
            if (const FontPackage* package = manifest.package(name); package && !failed)
                for (const auto& file : package->files)
                    files.push_back(dir / file.name);
            QMetaObject::invokeMethod(
                self,
                [self, family, error, wasCancelled, files] {
                    if (!self) return;
                    self->running_.removeAll(family);
                    self->stops_.remove(family);
                    // A cancelled install emits only cancelled, never finished.
                    if (wasCancelled) {
                        emit self->cancelled(family);
                        return;
                    }
                    // An empty error means success; finished carries the error text, which is
                    // empty on success.
                    if (error.isEmpty()) registerPackage(files);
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
    case FontInstallError::Kind::notAvailable:
        return QString::fromStdString(
            std::string(LocalizedStrings::text("settings.font.install.error.notAvailable")));
    case FontInstallError::Kind::unsafeName: return "목록의 파일 이름이 안전하지 않습니다: " + file;
    case FontInstallError::Kind::insecureURL: return "https 주소가 아닙니다";
    case FontInstallError::Kind::transport: return "내려받기 실패: " + QString::fromStdString(error.detail);
    case FontInstallError::Kind::badResponse:
        return QString::fromStdString(
            LocalizedStrings::format("settings.font.install.error.http", error.status));
    case FontInstallError::Kind::tooLarge: return "파일이 예상보다 큽니다: " + file;
    case FontInstallError::Kind::checksum:
        return QString::fromStdString(
            LocalizedStrings::format("settings.font.install.error.checksum", error.file));
    case FontInstallError::Kind::io:
        return "파일을 저장하지 못했습니다: " + QString::fromStdString(error.detail);
    case FontInstallError::Kind::cancelled: return "취소했습니다";
    }
    // Reached only for a kind outside the listed values.
    return "내려받기 실패";
}

} // namespace korvid
