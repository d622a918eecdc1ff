// The korvid executable: the workspace window with no arguments
// (WorkspaceCommand.h), a single terminal window with window options or -e
// (WindowCommand.h), and the
// agent companion's command line, which needs no display:
//   korvid agent hooks install|remove|status
//   korvid agent events
//   korvid agent usage [--fetch]
// and the file viewer and file tree windows (korvid view FILE, korvid tree DIR).
//   korvid --version

#include "korvid/App/FileCommands.h"
#include "korvid/App/WindowCommand.h"
#include "korvid/App/WorkspaceCommand.h"
#include "korvid/Model/Agent/ClaudeCredentials.h"
#include "korvid/Model/Agent/ClaudeEventFolder.h"
#include "korvid/Model/Agent/HooksInstaller.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Platform/ClaudeUsageMonitor.h"
#include "korvid/Platform/OAuthUsageClient.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace korvid;

namespace {

// Shown on stdout for --help; for an unknown command or action it goes to stderr with exit code 2.
constexpr const char* usageText =
    "usage: korvid                       the workspace window\n"
    "       korvid [--cols C] [--rows R] [--font F] [--size PT] [--scrollback N]\n"
    "                     [--renderer gl|cpu] [-e CMD ARGS...]\n"
    "       korvid agent hooks install|remove|status\n"
    "       korvid agent events\n"
    "       korvid agent usage [--fetch]\n"
    "       korvid view FILE | korvid tree DIR   (korvid view --help)\n"
    "       korvid --version\n"
    "\n"
    "  hooks install   add the event hook to the agent's settings\n"
    "  hooks remove    take it out again (other hooks are kept)\n"
    "  hooks status    print the hook state per event as JSON\n"
    "  events          print each pending agent event as one JSON line and\n"
    "                  delete it (as the application does)\n"
    "  usage           print the plan's usage from the status-line copy as\n"
    "                  JSON; --fetch also asks the usage endpoint\n";

std::string oneLine(const nlohmann::json& value) {
    // Compact output on one line, with non-ASCII left as is; invalid UTF-8 in a string becomes
    // U+FFFD instead of making dump throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Prints the hook state as JSON, or installs or removes the hook. Exit codes: 0 on success, 1 when
// the installer left the file unchanged (the reason from setInstalled is printed), 2 for an
// unknown action.
int hooks(const std::string& action) {
    auto installer = HooksInstaller::forRunningChannel();
    const auto& path = installer.file().path();
    if (action == "status") {
        auto status = installer.status();
        nlohmann::json out = {{"settings", path.string()},
                              {"file", status.code()},
                              {"marker", HooksInstaller::marker(installer.channel())}};
        for (const auto& [event, state] : status.events)
            out["events"][event] = HooksInstaller::code(state);
        std::cout << oneLine(out) << "\n";
        return 0;
    }
    // Any action other than status, install or remove ends with the usage text and exit code 2.
    if (action != "install" && action != "remove") {
        std::cerr << usageText;
        return 2;
    }
    bool install = action == "install";
    std::string why;
    if (!installer.setInstalled(install, &why)) {
        std::cerr << "korvid: " << path.string() << " was left unchanged: " << why << "\n";
        return 1;
    }
    std::cout << (install ? "hooks installed in " : "hooks removed from ") << path.string() << "\n";
    return 0;
}

// Each pending event is printed by the deliverPending callback in the order the folder hands it
// over; the command always exits 0.
int events() {
    ClaudeEventFolder folder(ClaudeEventFolder::defaultDirectory());
    folder.deliverPending([](const ClaudeEvent& event) { std::cout << oneLine(event.toJson()) << "\n"; });
    std::cout.flush();
    return 0;
}

// Without --fetch, only the status-line copy is read and no Qt application or event loop is
// created. With --fetch, a QCoreApplication is made because the usage client needs an event loop
// to run its request.
int usage(int argc, char** argv, bool fetch) {
    auto paths = StatusLineTee::defaultPaths();
    std::unique_ptr<OAuthUsageClient> client;
    std::unique_ptr<QCoreApplication> app;
    if (fetch) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        client = std::make_unique<OAuthUsageClient>(ClaudeCredentials::defaultPath(Brand::userPaths().home));
    }
    ClaudeUsageMonitor monitor(paths, false, nullptr);
    monitor.readStatusLineFile();
    if (client) {
        // Queued, so that an answer given at once (no token) still finds
        // the loop running to quit.
        QMetaObject::invokeMethod(
            app.get(),
            [&] {
                // The reading may be empty (no token, failed request); it is still merged and the
                // loop is always quit, so exec returns either way.
                client->fetch([&](std::optional<ClaudeUsage> reading) {
                    monitor.merge(reading);
                    QCoreApplication::quit();
                });
            },
            Qt::QueuedConnection);
        QCoreApplication::exec();
    }
    // Printed after the loop has ended, so a fetched reading has already been merged into
    // current().
    std::cout << oneLine(monitor.current().toJson()) << "\n";
    return 0;
}

} // namespace

// The checks run in this order. No arguments opens the workspace. Window options come before
// --help, and file commands come after it. --version counts only as the sole argument. The agent
// subcommands need exact argument counts, so "agent events x" falls through to the usage error.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return runWorkspace(argc, argv);
    if (isWindowCommand(args)) return runWindowCommand(argc, argv, args);
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << usageText;
        return 0;
    }
    if (isFileCommand(args)) return runFileCommand(argc, argv, args);
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << Brand::versionLine() << "\n";
        return 0;
    }
    if (args[0] == "agent" && args.size() == 3 && args[1] == "hooks") return hooks(args[2]);
    if (args[0] == "agent" && args.size() == 2 && args[1] == "events") return events();
    // Three arguments are accepted only when the third is --fetch; anything else there reaches the
    // usage text with exit code 2.
    if (args[0] == "agent" && args.size() >= 2 && args[1] == "usage" && args.size() <= 3) {
        if (args.size() == 2) return usage(argc, argv, false);
        if (args[2] == "--fetch") return usage(argc, argv, true);
    }
    std::cerr << usageText;
    return 2;
}
