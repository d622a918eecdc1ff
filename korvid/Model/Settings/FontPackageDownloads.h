#pragma once
// The optional font packages as the settings model sees them: which exist,
// whether one is in the fonts folder, and starting or cancelling a
// download.  The platform layer runs the downloads and reports back to the
// model (SettingsModel::installProgress and installFinished) on the thread
// the model lives on.

#include "korvid/Model/Settings/FontInstaller.h"

#include <string>

namespace korvid {

// One family's install state as the settings window shows it.
struct FontInstallState {
    enum class Kind { downloading, failed, notAvailable, notInstalled, installed };
    Kind kind = Kind::notAvailable;
    double progress = 0; // downloading: 0 to 1
    std::string message; // failed: the reason, in plain text
    friend bool operator==(const FontInstallState&, const FontInstallState&) = default;
};

class FontPackageDownloads {
public:
    virtual ~FontPackageDownloads() = default;
    virtual const FontManifest& manifest() const = 0;
    // Every file of the package is in the fonts folder with its size.
    virtual bool isInstalled(const FontPackage& package) const = 0;
    // False when nothing was started (one for the family already runs).
    virtual bool start(const std::string& family) = 0;
    virtual void cancel(const std::string& family) = 0;
};

} // namespace korvid
