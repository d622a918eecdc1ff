#pragma once
// The fonts part of the settings window: the downloads of optional font
// packages and the catalogue of installed families, connected to the
// settings model.  Downloads and the catalogue run off the main thread;
// their results reach the model on the main thread.  A finished package is
// registered at once and the catalogue read again, so the new family can be
// chosen without a restart.

#include "korvid/Model/Settings/SettingsModel.h"

#include <QList>
#include <QSslCertificate>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvid {

class FontCatalogLoader;
class FontDownloads;

struct FontSetup {
    std::filesystem::path downloadsDir; // the download folder
    std::filesystem::path bundledDir;   // the fonts shipped with the application
    std::filesystem::path manifestFile; // the manifest of downloadable packages
    std::string baseURL;                // where packages are downloaded from
    QList<QSslCertificate> extraCAs;    // trusted besides the system's (tests)
    std::vector<std::string> languages; // preferred languages, most preferred first
    // A family installed anywhere counts as installed (the release channel);
    // otherwise only the files in the download folder count.
    bool countSystemFonts = false;

    // The running user, channel and application files.
    static FontSetup forRunningApplication();
};

class FontWiring {
public:
    // `fontsInstalled` runs after a package was installed and registered.
    FontWiring(SettingsModel& model, FontSetup setup, std::function<void()> fontsInstalled);
    ~FontWiring();
    FontWiring(const FontWiring&) = delete;
    FontWiring& operator=(const FontWiring&) = delete;

    // The settings window opens: the install states and the catalogue are
    // read again.
    void windowOpened();
    void reloadCatalog();

    FontDownloads& downloads() { return *downloads_; }

private:
    SettingsModel& model_;
    FontSetup setup_;
    std::unique_ptr<FontDownloads> downloads_;
    std::unique_ptr<FontCatalogLoader> catalog_;
};

} // namespace korvid
