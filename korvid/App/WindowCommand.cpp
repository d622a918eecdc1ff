/*
 * Runs a single terminal window. parse turns the arguments, laid over BENCH_* and KORVID_RENDERER
 * defaults, into view options, a command and screenshot settings. runWindowCommand picks the
 * renderer before QApplication exists, builds the view, wires links, bell, exit and screenshot,
 * and starts the command or the login shell. The process exits with the child's code as mapped by
 * exitCodeOf.
 */
#include "korvid/App/WindowCommand.h"

#include "korvid/App/LinkOpener.h"

#include "Grelmark/Host/ChildProgram.h"
#include "Grelmark/View/GlSurface.h"
#include "Grelmark/View/QtExecutor.h"
#include "Grelmark/View/TerminalView.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>
#include <sys/wait.h>

namespace korvid {

namespace {

constexpr const char* windowUsage =
    "usage: korvid [--cols C] [--rows R] [--font FAMILY] [--size PT] [--scrollback N]\n"
    "              [--renderer gl|cpu] [--screenshot PNG [--screenshot-after MS]]\n"
    "              [--allow-clipboard-read] [--allow-screen-checksums] [-e CMD ARGS...]\n"
    "  --allow-clipboard-read lets the program read the clipboard (OSC 52);\n"
    "  --allow-screen-checksums lets it read the screen back as checksums.\n"
    "  --screenshot writes a picture of the window when the program exits, or\n"
    "  MS milliseconds after the start with --screenshot-after.\n";

// An empty command means the login shell, an empty screenshot means none, and a negative delay
// means the picture is taken at exit.
struct WindowArguments {
    grelmark::TerminalViewOptions view;
    std::vector<std::string> command;
    std::string screenshot;
    int screenshotAfterMs = -1;
};

// Accepts only a whole decimal number from 0 to 100000: "80" gives 80, "80x" and "-1" give
// nothing. The empty check matters because strtol on "" stops at once with end on the terminator
// and value 0.
std::optional<int> number(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 100000) return std::nullopt;
    return int(value);
}

// The benchmark harness passes sizes and fonts in BENCH_* variables; empty
// means the default.  Command-line options win.
void applyEnvironment(grelmark::TerminalViewOptions& view) {
    auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    // A variable unset or not a valid number leaves the default.
    if (auto v = number(env("BENCH_COLS"))) view.cols = *v;
    if (auto v = number(env("BENCH_ROWS"))) view.rows = *v;
    if (auto v = number(env("BENCH_SCROLLBACK"))) view.scrollback = *v;
    if (!env("BENCH_FONT").empty()) view.fontFamily = QString::fromStdString(env("BENCH_FONT"));
    if (!env("BENCH_FONT_SIZE").empty()) {
        const double size = std::atof(env("BENCH_FONT_SIZE").c_str());
        if (size > 0) view.fontSize = size;
    }
    const std::string renderer = env("KORVID_RENDERER");
    if (renderer == "cpu") view.renderer = grelmark::RendererChoice::cpu;
    if (renderer == "gl") view.renderer = grelmark::RendererChoice::opengl;
}

std::optional<WindowArguments> parse(const std::vector<std::string>& args) {
    WindowArguments out;
    // The environment goes in first so the options below overwrite it.
    applyEnvironment(out.view);
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // Everything after -e is the command and its arguments, never options; -e with nothing
        // after it fails.
        if (a == "-e") {
            out.command.assign(args.begin() + long(i) + 1, args.end());
            if (out.command.empty()) return std::nullopt;
            break;
        }
        if (a == "--allow-clipboard-read") {
            out.view.allowClipboardRead = true;
            continue;
        }
        if (a == "--allow-screen-checksums") {
            out.view.allowScreenChecksums = true;
            continue;
        }
        // Each remaining option takes a value; one at the end without it fails the whole parse, as
        // does an unknown option.
        if (i + 1 >= args.size()) return std::nullopt;
        const std::string& value = args[++i];
        if (a == "--cols" || a == "--rows" || a == "--scrollback") {
            auto v = number(value);
            // Columns and rows need at least 2; scrollback may be 0.
            if (!v || (a != "--scrollback" && *v < 2)) return std::nullopt;
            (a == "--cols" ? out.view.cols : a == "--rows" ? out.view.rows : out.view.scrollback) = *v;
        } else if (a == "--font") {
            out.view.fontFamily = QString::fromStdString(value);
        } else if (a == "--size") {
            // atof gives 0 for text that is no number, so "--size big" fails like "--size 0".
            const double size = std::atof(value.c_str());
            if (size <= 0) return std::nullopt;
            out.view.fontSize = size;
        } else if (a == "--renderer") {
            if (value != "gl" && value != "cpu") return std::nullopt;
            out.view.renderer =
                value == "gl" ? grelmark::RendererChoice::opengl : grelmark::RendererChoice::cpu;
        } else if (a == "--screenshot") {
            out.screenshot = value;
        } else if (a == "--screenshot-after") {
            auto v = number(value);
            if (!v) return std::nullopt;
            out.screenshotAfterMs = *v;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

int exitCodeOf(std::optional<int> status) {
    // No status gives 1; a normal exit passes its code on; death by a signal gives 128 plus its
    // number, so SIGKILL (9) gives 137; anything else gives 1.
    if (!status) return 1;
    if (WIFEXITED(*status)) return WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) return 128 + WTERMSIG(*status);
    return 1;
}

} // namespace

bool isWindowCommand(const std::vector<std::string>& args) {
    // Example: "--cols 80" or no arguments open a window; "--version" or a plain word do not.
    return args.empty() || args[0] == "-e" ||
           (args[0].starts_with("--") && args[0] != "--help" && args[0] != "--version");
}

bool haveDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // Any of the three being non-empty counts, so QT_QPA_PLATFORM alone is enough.
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
    std::cerr << "korvid: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n";
    return false;
}

int runWindowCommand(int argc, char** argv, const std::vector<std::string>& args) {
    auto parsed = parse(args);
    if (!parsed) {
        std::cerr << windowUsage;
        return 2;
    }
    if (!haveDisplay()) return 1;
    if (parsed->view.renderer == grelmark::RendererChoice::automatic) {
        // Software OpenGL asked for: QPainter draws faster than a software
        // rasteriser, and starts sooner.
        const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        if (software && *software && std::string_view(software) != "0") {
            std::cerr << "korvid: renderer: software OpenGL requested, drawing with QPainter\n";
            parsed->view.renderer = grelmark::RendererChoice::cpu;
        }
    }
    // The OpenGL format must be requested before QApplication is constructed; the CPU renderer
    // skips it.
    if (parsed->view.renderer != grelmark::RendererChoice::cpu) grelmark::requestOpenGlFormat();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvid"));
    grelmark::QtExecutor executor;
    grelmark::TerminalView view(executor, parsed->view);
    view.onLog = [](const std::string& line) { std::cerr << "korvid: " << line << "\n"; };
    LinkOpener links(&view);
    view.onOpenLink = [&](const grelmark::LinkMatch& link) {
        // Relative paths resolve against the directory the program last reported, or none when it
        // reported none.
        links.open(link, programDirectory(view.terminal().hostCurrentDirectory));
    };
    // The window asks for attention when the bell rings while it is in the background.
    view.onBell = [&view] { QApplication::alert(&view); };

    auto takeScreenshot = [&] {
        // The last output first, then the picture of the window.
        view.display();
        QApplication::processEvents();
        view.repaint();
        QImage picture = view.grab().toImage();
        if (!picture.save(QString::fromStdString(parsed->screenshot)))
            std::cerr << "korvid: cannot write " << parsed->screenshot << "\n";
    };
    int exitCode = 0;
    view.onProcessExit = [&](std::optional<int> status) {
        exitCode = exitCodeOf(status);
        // With a screenshot and no delay the picture is taken here, before the event loop ends.
        if (!parsed->screenshot.empty() && parsed->screenshotAfterMs < 0) takeScreenshot();
        QApplication::exit(exitCode);
    };
    if (!parsed->screenshot.empty() && parsed->screenshotAfterMs >= 0)
        QTimer::singleShot(parsed->screenshotAfterMs, &view, takeScreenshot);

    const std::string termName = view.terminal().options.termName;
    bool started = false;
    if (!parsed->command.empty()) {
        const std::string& program = parsed->command.front();
        std::vector<std::string> rest(parsed->command.begin() + 1, parsed->command.end());
        // A -e program is looked up with resolveExecutable, gets its own name as argv0 and no
        // working directory; the login shell starts in the user's home when known.
        started = view.startProcess(grelmark::resolveExecutable(program), rest,
                                    grelmark::inheritedEnvironment(termName), program, std::nullopt);
    } else {
        const grelmark::LoginShell shell = grelmark::loginShell();
        std::optional<std::string> home;
        if (!shell.home.empty()) home = shell.home;
        started =
            view.startProcess(shell.path, {}, grelmark::inheritedEnvironment(termName), shell.argv0, home);
    }
    if (!started) {
        std::cerr << "korvid: cannot start the program\n";
        // 127 when nothing started; otherwise the result is the code set by onProcessExit, or 0 if
        // the loop ended without it.
        return 127;
    }
    view.setWindowTitle(QStringLiteral("korvid"));
    view.show();
    view.activateWindow();
    view.setFocus();
    QApplication::exec();
    return exitCode;
}

} // namespace korvid
