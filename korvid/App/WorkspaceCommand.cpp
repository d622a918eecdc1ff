/*
 * Starts the full workspace: it chooses the renderer before QApplication exists, installs
 * translations, claims the per-channel single instance, registers bundled and downloaded fonts,
 * then builds and starts the WorkspaceController and runs the event loop. A second start exits
 * with 0 once the first is asked forward; a failed claim still opens a window.
 */
#include "korvid/App/WorkspaceCommand.h"

#include "Grelmark/View/GlSurface.h"
#include "korvid/App/ApplicationResources.h"
#include "korvid/App/WindowCommand.h"
#include "korvid/App/WorkspaceController.h"
#include "korvid/Model/Settings/KorvidConfig.h"
#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Platform/FontDownloads.h"
#include "korvid/Platform/SingleInstance.h"
#include "korvid/Platform/TerminationSignals.h"
#include "korvid/UI/MainWindow.h"
#include "korvid/UI/Translations.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace korvid {

int runWorkspace(int argc, char** argv) {
    if (!haveDisplay()) return 1;
    // The drawing path is chosen before the application exists.
    const auto config = KorvidConfig::load(Brand::configDir() / KorvidConfig::fileName);
    // Each source can only move the choice toward the CPU: a config of "cpu", KORVID_RENDERER=cpu,
    // or LIBGL_ALWAYS_SOFTWARE set to anything but empty or "0". Without any of them the renderer
    // stays automatic and the OpenGL format is requested.
    auto renderer =
        config.renderer == "cpu" ? grelmark::RendererChoice::cpu : grelmark::RendererChoice::automatic;
    const char* forced = std::getenv("KORVID_RENDERER");
    if (forced && std::string_view(forced) == "cpu") renderer = grelmark::RendererChoice::cpu;
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && std::string_view(software) != "0") renderer = grelmark::RendererChoice::cpu;
    if (renderer != grelmark::RendererChoice::cpu) grelmark::requestOpenGlFormat();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvid"));
    // A failed install is only logged; startup goes on.
    if (!Translations::install(app)) AppLog::write("ui: 한국어 문자열을 읽지 못해 키를 그대로 보여줍니다");
    // One workspace per channel: a second start brings the first forward.
    SingleInstance instance(SingleInstance::socketPathFor(Brand::channelName()));
    switch (instance.claim()) {
    case SingleInstance::Role::secondary: return 0;
    case SingleInstance::Role::failed:
        // Better a window than none; the reason is reported.
        std::cerr << "korvid: single-instance guard unavailable: " << instance.error().toStdString() << "\n";
        AppLog::write("instance: " + instance.error().toStdString());
        break;
    case SingleInstance::Role::primary: break;
    }
    // Fonts first: the terminal font is resolved when the first pane opens.
    FontRegistry::registerBundled(ApplicationResources::bundledFontsFolder());
    FontRegistry::registerDownloaded(Brand::stateDir() / "fonts");
    auto options = WorkspaceController::Options::forRunningApplication();
    options.renderer = renderer;
    WorkspaceController controller(std::move(options));
    // A second start signals activationRequested here; the window is restored from minimised,
    // raised and focused.
    QObject::connect(&instance, &SingleInstance::activationRequested, &controller, [&controller] {
        controller.window().showNormal();
        controller.window().raise();
        controller.window().activateWindow();
    });
    // Told to end (logout, kill): the workspace is saved first.
    auto termination = TerminationSignals::install([&controller] { controller.saveSessionNow(); });
    // Session end is watched only when install returned a watcher; the save runs on termination
    // either way as far as install arranged it.
    if (termination) termination->watchSessionEnd(app);
    // The controller starts only after the fonts, the instance signal and the termination handler
    // are in place.
    controller.start();
    return QApplication::exec();
}

} // namespace korvid
