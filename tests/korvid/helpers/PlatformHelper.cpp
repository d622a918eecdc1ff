// A small program the platform tests start as a second process:
//   instance SOCKET   claims the single instance; prints "primary" or
//                     "secondary", and as primary "activated" per request
//   terminate FILE    prints "ready", then on SIGTERM/SIGHUP writes FILE
//                     and quits with 0
#include "korvid/Platform/SingleInstance.h"
#include "korvid/Platform/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <string>

using namespace korvid;

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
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
