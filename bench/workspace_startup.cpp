// Start-up of the workspace window, measured from outside as a person sees
// it: the time from starting `korvid` to the selected pane's prompt on the
// screen, for a restored workspace of 3 projects and 12 panes.
//
//   workspace_startup --korvid PATH [--runs N] [--limit-ms MS] [--renderer cpu|gl]
//                     [--screenshot FILE.png]
//
// Needs an X server of its own in DISPLAY with nothing else on it (no window
// manager) and a session bus (bench/workspace_figures.sh provides both).
// Each run gets the same private home: a login-shell profile that gives the
// focused pane a prompt in a colour nothing else on screen uses, and a
// session snapshot (written anew before every run) of
//   project "alpha" (selected): two groups side by side; the left one's
//       selected tab is split in two (the focused pane and another), plus a
//       second tab; the right one has one tab -- 4 panes, 3 of them shown;
//   project "beta": two tabs of two panes each -- 4 panes;
//   project "gamma": four tabs of one pane -- 4 panes.
// One uncounted warm-up run waits until the window has been still for a
// second, finds the focused pane's prompt by its colour and keeps that
// region as the reference.  Every counted run takes t0 just before fork(),
// waits for the top-level window to be mapped, then reads the region back
// (XGetImage) until it matches the reference (at most 2% of the reference's
// prompt pixels differ).  Prints one line per run, then the median, and the
// load average before and after.  Each run also reports how long korvid's
// main thread had run by then and how long it had waited for a processor:
// on a busy machine the first is the figure to compare between changes.  Exit status 1 when the median is
// over the limit (default 300 ms).  --screenshot saves the warm-up run's settled window, to look at what was
// measured.

#include "korvid/Model/Workspace/SessionSnapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korvid::GroupLeafSnapshot;
using korvid::GroupSnapshot;
using korvid::PaneLeafSnapshot;
using korvid::PaneSnapshot;
using korvid::ProjectSnapshot;
using korvid::SessionSnapshot;
using korvid::SplitDirection;
using korvid::TabSnapshot;

// The focused pane's prompt colour: magenta that neither the window's
// chrome nor the other panes use.
constexpr unsigned promptR = 255, promptG = 0, promptB = 255;

struct Options {
    std::string korvid;
    int runs = 10;
    double limitMs = 300;
    std::string renderer = "cpu";
    std::string screenshot;
};

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// ---- the private home and its workspace ----

struct Home {
    fs::path root;
    fs::path home;
    fs::path config;
    fs::path runtime;

    explicit Home(const fs::path& base)
        : root(base), home(base / "home"), config(base / "config"), runtime(base / "runtime") {
        fs::create_directories(home);
        fs::create_directories(config);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        // Every pane a login shell; only the focused pane's folder gets the
        // coloured prompt.  No history, no prompt command: the prompt is the
        // only thing the shell draws.
        writeText(home / ".bash_profile",
                  "unset PROMPT_COMMAND HISTFILE\n"
                  "PS1='$ '\n"
                  "case \"$PWD\" in */focus) PS1='\\[\\e[38;2;255;0;255m\\]READY READY READY\\[\\e[0m\\] $ ' "
                  ";; esac\n");
        // The same for a login shell that is zsh or a plain POSIX shell.
        writeText(home / ".zshrc",
                  "unset PROMPT_COMMAND HISTFILE\n"
                  "PROMPT='$ '\n"
                  "case \"$PWD\" in */focus) PROMPT='%F{#ff00ff}READY READY READY%f $ ' ;; esac\n");
        writeText(home / ".profile", "PS1='$ '\n"
                                     "case \"$PWD\" in */focus) PS1=\"$(printf '\\033[38;2;255;0;255m')READY "
                                     "READY READY$(printf '\\033[0m') $ \" ;; esac\n");
    }

    std::string folder(const std::string& name) const {
        fs::create_directories(home / name);
        return (home / name).string();
    }

    PaneSnapshot pane(const std::string& name) const {
        PaneLeafSnapshot leaf;
        leaf.cwd = folder(name);
        return PaneSnapshot::makeLeaf(leaf);
    }

    static TabSnapshot tab(const std::string& title, PaneSnapshot root) {
        TabSnapshot tab;
        tab.title = title;
        tab.root = std::move(root);
        return tab;
    }

    static GroupSnapshot group(std::vector<TabSnapshot> tabs) {
        GroupLeafSnapshot leaf;
        leaf.tabs = std::move(tabs);
        leaf.selectedTabIndex = 0;
        return GroupSnapshot::makeLeaf(std::move(leaf));
    }

    static ProjectSnapshot project(const std::string& name, const std::string& folder, GroupSnapshot groups) {
        ProjectSnapshot project;
        project.name = name;
        project.directoryPath = folder;
        std::vector<const GroupSnapshot*> stack{&groups};
        std::vector<const GroupSnapshot*> leaves;
        while (!stack.empty()) {
            const auto* node = stack.back();
            stack.pop_back();
            if (node->leaf) {
                leaves.push_back(node);
                continue;
            }
            stack.push_back(&node->children[1]);
            stack.push_back(&node->children[0]);
        }
        for (const auto* leaf : leaves)
            for (const auto& tab : leaf->leaf->tabs)
                project.tabs.push_back(tab);
        project.groups = std::move(groups);
        project.focusedGroupIndex = 0;
        project.selectedTabIndex = 0;
        return project;
    }

    SessionSnapshot snapshot() const {
        auto split = [](PaneSnapshot a, PaneSnapshot b, SplitDirection d = SplitDirection::horizontal) {
            return PaneSnapshot::makeSplit(d, 0.5, std::move(a), std::move(b));
        };
        SessionSnapshot s;
        s.projects.push_back(project(
            "alpha", folder("alpha"),
            GroupSnapshot::makeSplit(SplitDirection::horizontal, 0.5,
                                     group({tab("edit", split(pane("alpha/focus"), pane("alpha/side"))),
                                            tab("logs", pane("alpha/logs"))}),
                                     group({tab("build", pane("alpha/build"))}))));
        s.projects.push_back(
            project("beta", folder("beta"),
                    group({tab("one", split(pane("beta/a"), pane("beta/b"), SplitDirection::vertical)),
                           tab("two", split(pane("beta/c"), pane("beta/d")))})));
        s.projects.push_back(project("gamma", folder("gamma"),
                                     group({tab("1", pane("gamma/1")), tab("2", pane("gamma/2")),
                                            tab("3", pane("gamma/3")), tab("4", pane("gamma/4"))})));
        s.selectedProjectIndex = 0;
        s.sidebarMode = "full";
        s.sidebarWidth = 220;
        return s;
    }

    // Both channels' configuration folders, so that either build restores it.
    void writeSnapshot() const {
        const std::string json = snapshot().encode();
        for (const char* channel : {"korvid", "korvid-dev"})
            writeText(config / channel / "session.json", json);
    }
};

// ---- X ----

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB

    bool operator==(const Image&) const = default;
};

class WindowReader {
public:
    WindowReader() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        root_ = DefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~WindowReader() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    void drainEvents() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // The first top-level window mapped on the root (not a menu or tooltip).
    std::optional<Window> waitForMap(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MapNotify && event.xmap.event == root_ && !event.xmap.override_redirect)
                    return event.xmap.window;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::nullopt;
    }

    std::optional<Image> grab(Window window, int x, int y, int w, int h) {
        XImage* image = XGetImage(display_, window, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        Image out;
        out.width = w;
        out.height = h;
        out.pixels.resize(std::size_t(w) * std::size_t(h));
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                out.pixels[std::size_t(row * w + col)] = uint32_t(XGetPixel(image, col, row)) & 0xffffff;
        XDestroyImage(image);
        return out;
    }

    std::optional<std::pair<int, int>> size(Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
        return std::pair{attributes.width, attributes.height};
    }

private:
    Display* display_ = nullptr;
    Window root_ = 0;
};

bool writePng(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixels[std::size_t(y * image.width + x)];
            row[std::size_t(x) * 3] = png_byte(p >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool isPromptPixel(uint32_t p) {
    auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= 24; };
    return near((p >> 16) & 0xff, promptR) && near((p >> 8) & 0xff, promptG) && near(p & 0xff, promptB);
}

struct PromptRegion {
    int x = 0, y = 0, w = 0, h = 0;
    Image reference;
    std::size_t ink = 0; // prompt pixels in the reference
};

// Pixels of `now` that differ from the reference, counted where either
// shows the prompt colour.
std::size_t differing(const Image& reference, const Image& now) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < reference.pixels.size(); ++i)
        if ((isPromptPixel(reference.pixels[i]) || isPromptPixel(now.pixels[i])) &&
            reference.pixels[i] != now.pixels[i])
            ++n;
    return n;
}

// ---- korvid ----

class Korvid {
public:
    Korvid(const Options& options, const Home& home) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::setenv("HOME", home.home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.runtime.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home.root / "state").c_str(), 1);
        ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
        if (options.renderer == "cpu")
            ::setenv("KORVID_RENDERER", "cpu", 1);
        else
            ::unsetenv("KORVID_RENDERER");
        if (::chdir(home.home.c_str()) != 0) ::_exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(options.korvid.c_str(), options.korvid.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~Korvid() { stop(); }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    bool alive() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    // The main thread's time on a processor and waiting for one, in ms
    // (the scheduler's own accounting): the first is what start-up cost,
    // the second what the machine's other work added to it.
    std::pair<double, double> schedule() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
        double running = 0, waiting = 0;
        in >> running >> waiting;
        return {running / 1e6, waiting / 1e6};
    }

private:
    pid_t pid_ = 0;
};

// The warm-up run: the whole window still for a second, then the prompt's
// bounding box (with a margin) as the region to watch.
std::optional<PromptRegion> takeReference(WindowReader& screen, Window window,
                                          const std::string& screenshot) {
    auto size = screen.size(window);
    if (!size) return std::nullopt;
    std::optional<Image> last;
    auto stillSince = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        auto now = screen.grab(window, 0, 0, size->first, size->second);
        if (!now) return std::nullopt;
        if (!last || !(*now == *last)) {
            last = now;
            stillSince = Clock::now();
        } else if (Clock::now() - stillSince > std::chrono::seconds(1)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!last) return std::nullopt;
    if (!screenshot.empty() && !writePng(screenshot, *last))
        std::fprintf(stderr, "workspace_startup: could not write %s\n", screenshot.c_str());
    int x0 = last->width, y0 = last->height, x1 = -1, y1 = -1;
    for (int y = 0; y < last->height; ++y)
        for (int x = 0; x < last->width; ++x)
            if (isPromptPixel(last->pixels[std::size_t(y * last->width + x)])) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    PromptRegion region;
    region.x = std::max(0, x0 - 4);
    region.y = std::max(0, y0 - 4);
    region.w = std::min(last->width, x1 + 5) - region.x;
    region.h = std::min(last->height, y1 + 5) - region.y;
    auto reference = screen.grab(window, region.x, region.y, region.w, region.h);
    if (!reference) return std::nullopt;
    region.reference = *reference;
    region.ink = std::size_t(
        std::count_if(region.reference.pixels.begin(), region.reference.pixels.end(), isPromptPixel));
    return region;
}

struct Sample {
    double mapped = 0;
    double prompt = 0;
    double cpu = 0;  // main thread on a processor until the prompt showed
    double wait = 0; // main thread ready but waiting for a processor
    int polls = 0;
};

std::optional<Sample> measure(const Options& options, const Home& home, WindowReader& screen,
                              const PromptRegion& region) {
    home.writeSnapshot();
    screen.drainEvents();
    const auto t0 = Clock::now();
    Korvid korvid(options, home);
    const auto deadline = t0 + std::chrono::seconds(20);
    auto window = screen.waitForMap(deadline);
    if (!window) return std::nullopt;
    Sample sample;
    sample.mapped = msSince(t0);
    const std::size_t allowed = region.ink / 50;
    while (Clock::now() < deadline) {
        ++sample.polls;
        auto now = screen.grab(*window, region.x, region.y, region.w, region.h);
        if (now && differing(region.reference, *now) <= allowed) {
            sample.prompt = msSince(t0);
            std::tie(sample.cpu, sample.wait) = korvid.schedule();
            return sample;
        }
        if (!korvid.alive()) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int usage() {
    std::fprintf(stderr,
                 "usage: workspace_startup --korvid PATH [--runs N] [--limit-ms MS] [--renderer cpu|gl]\n"
                 "                         [--screenshot FILE.png]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return usage();
        if (arg == "--korvid")
            options.korvid = value;
        else if (arg == "--runs")
            options.runs = std::max(1, std::atoi(value));
        else if (arg == "--limit-ms")
            options.limitMs = std::atof(value);
        else if (arg == "--renderer")
            options.renderer = value;
        else if (arg == "--screenshot")
            options.screenshot = value;
        else
            return usage();
        ++i;
    }
    if (options.korvid.empty() || (options.renderer != "cpu" && options.renderer != "gl")) return usage();

    WindowReader screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "workspace_startup: no X display\n");
        return 2;
    }
    const fs::path base = fs::temp_directory_path() / ("korvid-startup-" + std::to_string(::getpid()));
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{base};
    Home home(base);

    const std::string loadBefore = loadAverage();
    std::optional<PromptRegion> region;
    {
        home.writeSnapshot();
        screen.drainEvents();
        Korvid warmUp(options, home);
        auto window = screen.waitForMap(Clock::now() + std::chrono::seconds(30));
        if (window) region = takeReference(screen, *window, options.screenshot);
    }
    if (!region) {
        std::fprintf(stderr, "workspace_startup: the focused pane's prompt never showed\n");
        return 2;
    }
    std::printf("reference: prompt region %dx%d+%d+%d, %zu prompt pixels (warm-up run, not counted)\n",
                region->w, region->h, region->x, region->y, region->ink);

    std::vector<double> prompts, maps, cpus, waits;
    for (int run = 0; run < options.runs; ++run) {
        auto sample = measure(options, home, screen, *region);
        if (!sample) {
            std::printf("run %d: no prompt within 20 s\n", run + 1);
            continue;
        }
        std::printf("run %d: mapped %.1f ms, prompt %.1f ms (%d polls); main thread %.1f ms on a processor, "
                    "%.1f ms waiting for one\n",
                    run + 1, sample->mapped, sample->prompt, sample->polls, sample->cpu, sample->wait);
        std::fflush(stdout);
        prompts.push_back(sample->prompt);
        maps.push_back(sample->mapped);
        cpus.push_back(sample->cpu);
        waits.push_back(sample->wait);
    }
    if (prompts.empty()) return 2;
    const double med = median(prompts);
    std::printf("renderer=%s runs=%zu mapped_median_ms=%.1f prompt_median_ms=%.1f prompt_min_ms=%.1f "
                "prompt_max_ms=%.1f limit_ms=%.0f %s\n",
                options.renderer.c_str(), prompts.size(), median(maps), med,
                *std::min_element(prompts.begin(), prompts.end()),
                *std::max_element(prompts.begin(), prompts.end()), options.limitMs,
                med <= options.limitMs ? "ok" : "over");
    std::printf("main_thread_cpu_median_ms=%.1f main_thread_wait_median_ms=%.1f\n", median(cpus),
                median(waits));
    std::printf("load_before=%s load_after=%s\n", loadBefore.c_str(), loadAverage().c_str());
    return med <= options.limitMs ? 0 : 1;
}
