/*
 * Connects the settings model to font downloads and the font catalog. forRunningApplication
 * gathers the folders, manifest, base address and UI languages. The constructor builds the
 * downloader and catalog loader, forwards download progress, results and cancellations to the
 * model, and reloads the catalog after each successful install. The model holds a pointer and a
 * callback into this object, which the destructor clears before stopping the workers.
 */
#include "korvid/App/FontWiring.h"

#include "Grelmark/Render/FontResolver.h"
#include "korvid/App/ApplicationResources.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Platform/FontCatalogBuilder.h"
#include "korvid/Platform/FontDownloads.h"

#include <QLocale>

namespace korvid {

FontSetup FontSetup::forRunningApplication() {
    FontSetup setup;
    setup.downloadsDir = Brand::stateDir() / "fonts";
    setup.bundledDir = ApplicationResources::bundledFontsFolder();
    setup.manifestFile = ApplicationResources::fontManifestFile();
    setup.baseURL = std::string(Brand::site);
    for (const QString& language : QLocale::system().uiLanguages())
        setup.languages.push_back(language.toStdString());
    // Only the release channel checks installed system fonts; otherwise fontAvailable is left
    // unset.
    setup.countSystemFonts = Brand::channel() == Brand::Channel::release;
    return setup;
}

FontWiring::FontWiring(SettingsModel& model, FontSetup setup, std::function<void()> fontsInstalled)
    : model_(model), setup_(std::move(setup)) {
    downloads_ = std::make_unique<FontDownloads>(setup_.downloadsDir, loadFontManifest(setup_.manifestFile),
                                                 setup_.baseURL);
    downloads_->setExtraCAs(setup_.extraCAs);
    catalog_ = std::make_unique<FontCatalogLoader>(
        FontCatalog::Places{setup_.downloadsDir, setup_.bundledDir, Brand::userPaths().home});

    // Using downloads_ as the context object ties each connection's life to the downloader.
    QObject::connect(downloads_.get(), &FontDownloads::progress, downloads_.get(),
                     [this](const QString& family, double fraction) {
                         model_.installProgress(family.toStdString(), fraction);
                     });
    QObject::connect(downloads_.get(), &FontDownloads::finished, downloads_.get(),
                     [this, fontsInstalled](const QString& family, const QString& error) {
                         model_.installFinished(family.toStdString(),
                                                error.isEmpty() ? std::nullopt
                                                                : std::optional(error.toStdString()));
                         // A failed install only reports its error; the fontsInstalled callback
                         // and the catalog reload follow a success only.
                         if (!error.isEmpty()) return;
                         if (fontsInstalled) fontsInstalled();
                         reloadCatalog();
                     });
    QObject::connect(downloads_.get(), &FontDownloads::cancelled, downloads_.get(),
                     [this](const QString& family) { model_.installCancelled(family.toStdString()); });

    // A plain pointer into downloads_, cleared again in the destructor.
    model_.installer = downloads_.get();
    if (setup_.countSystemFonts)
        model_.fontAvailable = [](const std::string& family) {
            return grelmark::render::FontResolver().findFamily(family).has_value();
        };
}

FontWiring::~FontWiring() {
    // Cleared first, so the model stops calling into objects that are about to go.
    model_.installer = nullptr;
    model_.fontAvailable = nullptr;
    // The loader and the downloads wait for their threads; their late
    // results find no receiver.
    catalog_.reset();
    downloads_.reset();
}

void FontWiring::windowOpened() {
    model_.refreshInstallStates();
    reloadCatalog();
}

void FontWiring::reloadCatalog() {
    // The loaded entries replace the model's catalog through this callback, which runs each time
    // windowOpened() or a finished install triggers a reload.
    catalog_->load(
        [this](std::vector<FontCatalog::Entry> entries) { model_.setCatalog(std::move(entries)); });
}

} // namespace korvid
