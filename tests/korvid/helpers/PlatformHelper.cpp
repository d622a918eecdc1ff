// A small program the platform tests start as a second process:
//   instance SOCKET   claims the single instance; prints "primary" or
//                     "secondary", and as primary "activated" per request
//   terminate FILE    prints "ready", then on SIGTERM/SIGHUP writes FILE
//                     and quits with 0
//   fonts SHIPPED DOWNLOADED FAMILY...
//                     registers the two font folders as the application
//                     does at start; prints for each family whether
//                     fontconfig and Qt know it, before and after
#include "korvid/Model/Support/AppLog.h"
#include "korvid/Platform/FontDownloads.h"
#include "korvid/Platform/SingleInstance.h"
#include "korvid/Platform/TerminationSignals.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace korvid;

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool fontconfigKnows(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    const bool known = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return known;
}

void report(const char* when, int argc, char** argv) {
    for (int i = 4; i < argc; ++i) {
        const std::string family = argv[i];
        const bool qt = QFontDatabase::families().contains(QString::fromStdString(family));
        std::printf("%s %s: fontconfig=%d qt=%d\n", when, family.c_str(), fontconfigKnows(family) ? 1 : 0,
                    qt ? 1 : 0);
    }
    std::fflush(stdout);
}

int registerFonts(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AppLog::configure({"helper", {}, [](const std::string& line) { std::printf("log %s\n", line.c_str()); }});
    FcInit();
    report("before", argc, argv);
    FontRegistry::registerBundled(argv[2]);
    FontRegistry::registerDownloaded(argv[3]);
    report("after", argc, argv);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "fonts") return registerFonts(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const std::string command = argv[1];
    const QString argument = QString::fromLocal8Bit(argv[2]);

    if (command == "instance") {
        SingleInstance instance(argument);
        switch (instance.claim()) {
        case SingleInstance::Role::secondary: say("secondary"); return 0;
        case SingleInstance::Role::failed: say("failed"); return 1;
        case SingleInstance::Role::primary: break;
        }
        QObject::connect(&instance, &SingleInstance::activationRequested, [] { say("activated"); });
        say("primary");
        return app.exec();
    }
    if (command == "terminate") {
        const std::string file = argv[2];
        auto signals_ = TerminationSignals::install([file] { std::ofstream(file) << "saved\n"; });
        if (!signals_) return 1;
        say("ready");
        int status = app.exec();
        say(signals_->lastSignal() ? "quit on a signal" : "quit");
        return status;
    }
    return 2;
}
