/*
 * Runs the `view` and `tree` command-line modes. runFileCommand answers --help, parses the
 * arguments into Options and checks that a tree target is a folder, all before creating the
 * QApplication, and then hands off to view() or tree(). Each of those builds its window, applies
 * --end, --open and --search, and with --grab polls until the content has settled, saves a PNG and
 * leaves the event loop. Files opened from links get top-level viewer windows that delete
 * themselves on close.
 */
#include "korvid/App/FileCommands.h"

#include "korvid/Model/Files/FileTreeSelection.h"
#include "korvid/UI/FileTreeWidget.h"
#include "korvid/UI/FileViewerWidget.h"
#include "korvid/UI/MarkdownBrowser.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

namespace korvid {

namespace {

constexpr const char* usageText =
    "usage: korvid view [--grab PNG] [--size WxH] [--end] FILE\n"
    "       korvid tree [--grab PNG] [--size WxH] [--open FILE] [--search TEXT] DIR\n"
    "\n"
    "  view   a window showing FILE: Markdown rendered, source coloured, other\n"
    "         text plain; it follows the file as it changes\n"
    "  tree   a window with DIR's file tree and search; Enter or a double click\n"
    "         opens a file beside it\n"
    "  --grab PNG     once everything is shown, save the window to PNG and exit\n"
    "  --end          scroll to the end once the file is shown\n";

struct Options {
    std::string command;
    std::filesystem::path target;
    std::optional<std::string> grab;
    std::optional<std::filesystem::path> open;
    std::optional<std::string> search;
    bool end = false;
    // 900x640 unless --size gives other values.
    int width = 900;
    int height = 640;
};

std::optional<Options> parse(const std::vector<std::string>& args) {
    Options options;
    // args[0] is read without a check, so args must not be empty.
    options.command = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const auto& arg = args[i];
        // An option that needs a value but comes last falls through to the final branch and
        // rejects the whole command line.
        bool hasValue = i + 1 < args.size();
        if (arg == "--grab" && hasValue) {
            options.grab = args[++i];
        } else if (arg == "--open" && hasValue) {
            options.open = args[++i];
        } else if (arg == "--search" && hasValue) {
            options.search = args[++i];
        } else if (arg == "--end") {
            options.end = true;
        } else if (arg == "--size" && hasValue) {
            int w = 0, h = 0;
            // For example, "1200x800" sets both dimensions, while "80x600" or "wide" rejects the
            // command line.
            if (std::sscanf(args[++i].c_str(), "%dx%d", &w, &h) != 2 || w < 100 || h < 100)
                return std::nullopt;
            options.width = w;
            options.height = h;
        } else if (!arg.starts_with("--") && options.target.empty()) {
            options.target = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.target.empty()) return std::nullopt;
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(options.target, ignored);
    // If absolute() fails, the target stays as given; lexically_normal folds "." and "..", so
    // /a/b/../c becomes /a/c.
    if (!absolute.empty()) options.target = absolute.lexically_normal();
    return options;
}

QFont viewerFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(13);
    return font;
}

const QColor background(0x1e, 0x1f, 0x22);
const QColor foreground(0xdc, 0xdf, 0xe4);

// Declared ahead because makeViewer and openViewerWindow call each other.
FileViewerWidget* makeViewer(const std::filesystem::path& path, QWidget* parent);

// A viewer window of its own, for files opened from links.
void openViewerWindow(const std::filesystem::path& path) {
    auto* viewer = makeViewer(path, nullptr);
    // It has no parent, so WA_DeleteOnClose is what frees it when the window closes.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->resize(900, 640);
    viewer->show();
}

FileViewerWidget* makeViewer(const std::filesystem::path& path, QWidget* parent) {
    auto* viewer = new FileViewerWidget(path, viewerFont(), background, foreground, parent);
    viewer->setWindowTitle(QString::fromStdString(path.filename().string()) + QStringLiteral(" — korvid"));
    // Each local link opens a new top-level window rather than replacing this viewer's content.
    QObject::connect(viewer, &FileViewerWidget::openLocalFile,
                     [](const QString& file) { openViewerWindow(file.toStdString()); });
    return viewer;
}

// Saves the window once `ready` holds (or after a time limit), then quits.
void grabWhenReady(QWidget* window, std::string file, std::function<bool()> ready) {
    auto start = std::chrono::steady_clock::now();
    // Parented to the window, so the timer goes away with it.
    auto* timer = new QTimer(window);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, window, [=] {
        // Polls every 50 ms; after 15 seconds it saves whatever is shown, settled or not.
        bool late = std::chrono::steady_clock::now() - start > std::chrono::seconds(15);
        if (!ready() && !late) return;
        timer->stop();
        // Two more turns of the loop so that the last layout is painted.
        QTimer::singleShot(100, window, [window, file] {
            bool saved = window->grab().save(QString::fromStdString(file), "PNG");
            if (!saved) std::cerr << "korvid: could not write " << file << "\n";
            // The exit status is 1 when the PNG could not be written.
            QApplication::exit(saved ? 0 : 1);
        });
    });
    timer->start();
}

int view(const Options& options) {
    auto* viewer = makeViewer(options.target, nullptr);
    viewer->resize(options.width, options.height);
    viewer->show();
    if (options.end)
        QObject::connect(viewer, &FileViewerWidget::contentShown, viewer, [viewer] {
            if (auto* text = viewer->textView())
                text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
            if (auto* markdown = viewer->markdownView())
                markdown->verticalScrollBar()->setValue(markdown->verticalScrollBar()->maximum());
        });
    if (options.grab) grabWhenReady(viewer, *options.grab, [viewer] { return viewer->settled(); });
    int status = QApplication::exec();
    // The viewer has no parent, so it is freed here once the loop ends.
    delete viewer;
    return status;
}

int tree(const Options& options) {
    FileTreeSelection selection;
    auto* window = new QSplitter;
    window->setWindowTitle(QString::fromStdString(options.target.filename().string()) +
                           QStringLiteral(" — korvid"));
    auto* sidebar = new FileTreeWidget(options.target, selection, window);
    window->addWidget(sidebar);
    FileViewerWidget* viewer = nullptr;
    // Captures by reference locals that live until tree() returns, which is after exec(). The
    // previous viewer is deleted first, so at most one viewer sits beside the tree.
    auto open = [&](const std::filesystem::path& file) {
        delete viewer;
        viewer = makeViewer(file, window);
        window->addWidget(viewer);
        // The sidebar keeps 280 px and the viewer takes the rest; for example, a width of 900
        // gives 280 and 620.
        window->setSizes({280, options.width - 280});
    };
    QObject::connect(sidebar, &FileTreeWidget::openFile, window,
                     [&](const QString& file) { open(file.toStdString()); });
    window->resize(options.width, options.height);
    window->setSizes({280, options.width - 280});
    window->show();
    if (options.open) {
        std::error_code ignored;
        auto file = std::filesystem::absolute(*options.open, ignored).lexically_normal();
        selection.setPath(file);
        open(file);
    }
    if (options.search) {
        sidebar->searchField()->setText(QString::fromStdString(*options.search));
        sidebar->searchField()->setFocus();
    }
    if (options.grab)
        grabWhenReady(window, *options.grab,
                      [&] { return !sidebar->tree().store().indexing() && (!viewer || viewer->settled()); });
    int status = QApplication::exec();
    // Deleting the splitter also deletes the sidebar and viewer, its children, before selection
    // leaves scope.
    delete window;
    return status;
}

} // namespace

bool isFileCommand(const std::vector<std::string>& args) {
    return !args.empty() && (args[0] == "view" || args[0] == "tree");
}

int runFileCommand(int argc, char** argv, const std::vector<std::string>& args) {
    // --help anywhere wins over parse errors and prints to stdout with status 0; a bad command
    // line prints the usage to stderr with status 2.
    for (const auto& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::cout << usageText;
            return 0;
        }
    auto options = parse(args);
    if (!options) {
        std::cerr << usageText;
        return 2;
    }
    std::error_code ignored;
    // Checked before the QApplication exists, so a wrong folder exits without starting the GUI.
    if (options->command == "tree" && !std::filesystem::is_directory(options->target, ignored)) {
        std::cerr << "korvid: " << options->target.string() << " is not a folder\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvid"));
    return options->command == "view" ? view(*options) : tree(*options);
}

} // namespace korvid
