/*
 * Implements the manifest lookup, the file-name and SHA-256 checks, and the install. install
 * validates the package, makes a staging folder beside the fonts folder, lets fetchAll download
 * and verify every file there through the FontFetcher, and then renames each file into place.
 * fetcher_.cancelled points at the caller's flag only while fetchAll runs. StagingFolder's
 * destructor removes the staging folder on every return from install.
 */
#include "korvid/Model/Settings/FontInstaller.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/Uuid.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace korvid {
namespace {

namespace fs = std::filesystem;

// Removes the staging folder on every way out.
class StagingFolder {
public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    ~StagingFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

FontInstallError error(FontInstallError::Kind kind, std::string file, std::string detail = {}) {
    FontInstallError e;
    e.kind = kind;
    e.file = std::move(file);
    e.detail = std::move(detail);
    return e;
}

// Yields 0 when the size cannot be read. isInstalled then sees a mismatch unless the manifest
// gives 0 bytes.
std::uint64_t sizeOf(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

} // namespace

const FontPackage* FontManifest::package(std::string_view family) const {
    for (const auto& p : packages) {
        if (p.family == family) return &p;
    }
    return nullptr;
}

FontInstaller::FontInstaller(fs::path fontsDir, FontManifest manifest, std::string baseURL,
                             FontFetcher& fetcher)
    : dir_(std::move(fontsDir)), manifest_(std::move(manifest)), baseURL_(std::move(baseURL)),
      fetcher_(fetcher) {}

bool FontInstaller::isSafeFileName(std::string_view name) {
    // Rejects empty or overlong names, a leading dot (hidden files, "." and ".."), any "..",
    // either slash, and control characters. What is left is one plain entry directly in the fonts
    // folder.
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    if (name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

std::optional<std::string> FontInstaller::sha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char buffer[64 * 1024];
    // The last short read sets failbit, but gcount still reports its bytes, so they are hashed
    // before the loop ends.
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0 &&
            EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(in.gcount())) != 1)
            return std::nullopt;
    }
    // bad() separates a real read error from ordinary end of file.
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Each byte becomes two lower-case digits, high nibble first, so 0x3c gives "3c". The
    // comparison in fetchAll is exact, so an upper-case manifest digest never matches.
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xf];
    }
    return out;
}

std::optional<FontInstallError> FontInstaller::install(std::string_view family,
                                                       const std::function<void(double)>& progress,
                                                       const std::atomic<bool>* cancelled) {
    const FontPackage* package = manifest_.package(family);
    if (!package) return error(FontInstallError::Kind::notAvailable, {});
    // The URL scheme and every file name are checked before anything touches the disk or the
    // network.
    if (!baseURL_.starts_with("https://")) return error(FontInstallError::Kind::insecureURL, {}, baseURL_);
    for (const auto& file : package->files) {
        if (!isSafeFileName(file.name)) return error(FontInstallError::Kind::unsafeName, file.name);
    }

    std::error_code ec;
    // The error is not reported here. If the folder is still missing, the later rename fails and
    // reports it.
    fs::create_directories(dir_, ec);
    // Beside the fonts folder, so that moving a file in is a rename on the
    // same file system, and never inside it, where a half-done download
    // could be taken for an installed font.
    StagingFolder staging(dir_.parent_path() /
                          ("." + dir_.filename().string() + "-staging-" + Uuid::random().toString()));
    // create_directory also returns false when the path already exists; the random UUID in the
    // name keeps each install's folder distinct.
    if (!fs::create_directory(staging.path(), ec))
        return error(FontInstallError::Kind::io, {}, "cannot create the staging folder: " + ec.message());

    // Hands the flag to the fetcher for this install only and clears it afterwards, so a later
    // fetch never sees a stale pointer.
    fetcher_.cancelled = cancelled;
    auto failed = fetchAll(*package, staging.path(), progress);
    fetcher_.cancelled = nullptr;
    // Any failure while the flag is set is reported as cancelled, such as the transport error of
    // an aborted transfer.
    if (failed && cancelled && cancelled->load())
        failed = error(FontInstallError::Kind::cancelled, {}, "cancelled");
    if (failed) {
        appLog("fonts: " + std::string(family) +
               " not installed: " + (failed->file.empty() ? "" : failed->file + ": ") + failed->detail);
        return failed;
    }

    // Every file verified: move them in.
    for (const auto& file : package->files) {
        // Files move one by one in manifest order; an error returns at that file.
        fs::rename(staging.path() / file.name, dir_ / file.name, ec);
        if (ec) return error(FontInstallError::Kind::io, file.name, ec.message());
    }
    return std::nullopt;
}

std::optional<FontInstallError> FontInstaller::fetchAll(const FontPackage& package, const fs::path& staging,
                                                        const std::function<void(double)>& progress) {
    // Progress weighs each file by its manifest size. For files of 100 and 300 bytes, halfway
    // through the second gives (100 + 0.5*300) / 400 = 0.625. The total is at least 1, so all-zero
    // sizes cannot divide by zero.
    std::uint64_t total = 0;
    for (const auto& file : package.files)
        total += file.bytes;
    total = std::max<std::uint64_t>(total, 1);
    std::uint64_t done = 0;

    for (const auto& file : package.files) {
        // Checked between files, so a cancel before a transfer starts skips the fetch entirely.
        if (fetcher_.cancelled && fetcher_.cancelled->load())
            return error(FontInstallError::Kind::cancelled, file.name, "cancelled");
        // With the default site this gives baseURL_ + "/fonts/" + name.
        std::string url = baseURL_ + "/" + manifest_.site + "/" + file.name;
        fs::path target = staging / file.name;
        auto fetched = fetcher_.fetch(url, target, file.bytes, [&](double fraction) {
            if (progress)
                progress((static_cast<double>(done) + fraction * static_cast<double>(file.bytes)) / total);
        });
        if (fetched.tooLarge)
            return error(FontInstallError::Kind::tooLarge, file.name,
                         "more than " + std::to_string(file.bytes) + " bytes");
        // A failure without an error text falls through to the status check below.
        if (!fetched.ok && !fetched.error.empty())
            return error(FontInstallError::Kind::transport, file.name, fetched.error);
        // A status of 0 (no response) and any non-200 status land here, and the status is copied
        // into the error.
        if (fetched.status != 200 || !fs::is_regular_file(target)) {
            auto e = error(FontInstallError::Kind::badResponse, file.name,
                           "HTTP status " + std::to_string(fetched.status));
            e.status = fetched.status;
            return e;
        }
        // The fetcher is asked to stop at the cap; the file is held to it
        // whatever the fetcher did.
        if (sizeOf(target) > file.bytes)
            return error(FontInstallError::Kind::tooLarge, file.name,
                         "more than " + std::to_string(file.bytes) + " bytes");
        // Hashing comes after the size cap, so an oversized download is never hashed.
        auto digest = sha256(target);
        if (!digest) return error(FontInstallError::Kind::io, file.name, "cannot read the download");
        if (*digest != file.sha256)
            return error(FontInstallError::Kind::checksum, file.name, "SHA-256 mismatch");
        // done advances by the manifest size, not the bytes received, so progress ends at exactly
        // 1.
        done += file.bytes;
        if (progress) progress(static_cast<double>(done) / total);
    }
    return std::nullopt;
}

bool FontInstaller::isInstalled(const fs::path& fontsDir, const FontPackage& package) {
    return std::all_of(package.files.begin(), package.files.end(), [&](const FontFile& file) {
        std::error_code ec;
        // Requires an exact size match but no hash check. Unsafe names count as not installed, and
        // a package with no files counts as installed.
        return isSafeFileName(file.name) && fs::is_regular_file(fontsDir / file.name, ec) &&
               sizeOf(fontsDir / file.name) == file.bytes;
    });
}

} // namespace korvid
