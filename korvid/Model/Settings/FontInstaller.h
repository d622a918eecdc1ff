#pragma once
// Downloads the files of an optional font package.  Every file is fetched
// into a staging folder beside the fonts folder, held to the size the
// manifest gives and checked against its SHA-256; only when all of them
// verified are they moved into the fonts folder.  Any failure removes the
// staging folder and leaves the fonts folder as it was.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

struct FontFile {
    std::string name;   // the last URL component and the name on disk
    std::string sha256; // 64 lower-case hexadecimal digits
    std::uint64_t bytes = 0;
    std::string origin;
};

struct FontPackage {
    std::string family;
    std::string license;
    std::vector<FontFile> files;
};

struct FontManifest {
    std::string site = "fonts";
    std::vector<FontPackage> packages;

    // The first package for that family, or null.
    const FontPackage* package(std::string_view family) const;

    // The manifest resource's JSON; nothing when it does not decode or a
    // key is missing or of the wrong type.
    static std::optional<FontManifest> decode(std::string_view json);
};

// Fetches one URL into a file.  The application's fetcher runs the transfer
// over HTTPS with certificate checks and refuses redirects to other hosts;
// it stops once more than `maxBytes` arrived.
class FontFetcher {
public:
    struct Result {
        bool ok = false;
        int status = 0;        // the HTTP status, 0 when there was no response
        std::string error;     // a transport error, when not ok
        bool tooLarge = false; // stopped at the cap
    };
    virtual ~FontFetcher() = default;
    virtual Result fetch(const std::string& url, const std::filesystem::path& destination,
                         std::uint64_t maxBytes, const std::function<void(double fraction)>& progress) = 0;

    // Set by the installer: a transfer stops soon after this turns true.
    const std::atomic<bool>* cancelled = nullptr;
};

struct FontInstallError {
    enum class Kind {
        notAvailable,
        unsafeName,
        insecureURL,
        transport,
        badResponse,
        tooLarge,
        checksum,
        io,
        cancelled
    };
    Kind kind = Kind::io;
    std::string file; // the file concerned, when there is one
    int status = 0;   // badResponse
    std::string detail;
};

class FontInstaller {
public:
    FontInstaller(std::filesystem::path fontsDir, FontManifest manifest, std::string baseURL,
                  FontFetcher& fetcher);

    const std::filesystem::path& dir() const { return dir_; }
    const FontManifest& manifest() const { return manifest_; }

    // A name that is safe to use as one file in the fonts folder.
    static bool isSafeFileName(std::string_view name);
    // The file's SHA-256 as lower-case hexadecimal; nothing when unreadable.
    static std::optional<std::string> sha256(const std::filesystem::path& file);

    // Installs the family's package; nothing on success.  `progress` gets
    // the overall fraction, 0 to 1.  When `cancelled` turns true the
    // install stops with `cancelled` and leaves nothing behind.
    std::optional<FontInstallError> install(std::string_view family,
                                            const std::function<void(double)>& progress = nullptr,
                                            const std::atomic<bool>* cancelled = nullptr);

    // Every file of the package is in the fonts folder with its size.
    bool isInstalled(const FontPackage& package) const { return isInstalled(dir_, package); }
    static bool isInstalled(const std::filesystem::path& fontsDir, const FontPackage& package);

private:
    std::optional<FontInstallError> fetchAll(const FontPackage& package, const std::filesystem::path& staging,
                                             const std::function<void(double)>& progress);

    std::filesystem::path dir_;
    FontManifest manifest_;
    std::string baseURL_;
    FontFetcher& fetcher_;
};

} // namespace korvid
