#include "korvid/App/WorkspaceCommand.h"

#include "Grelmark/View/GlSurface.h"
#include "korvid/App/WorkspaceController.h"
#include "korvid/Model/Support/AppLog.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace korvid {

int runWorkspace(int argc, char** argv) {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::cerr << "korvid: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n";
        return 1;
    }
    auto options = WorkspaceController::Options::forRunningApplication();
    const char* renderer = std::getenv("KORVID_RENDERER");
    if (renderer && std::string_view(renderer) == "cpu") options.renderer = grelmark::RendererChoice::cpu;
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && std::string_view(software) != "0")
        options.renderer = grelmark::RendererChoice::cpu;
    if (options.renderer != grelmark::RendererChoice::cpu) grelmark::requestOpenGlFormat();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvid"));
    WorkspaceController controller(std::move(options));
    controller.start();
    return QApplication::exec();
}

} // namespace korvid
