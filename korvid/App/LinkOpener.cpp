/*
 * Carries out the shared link policy for one click. open describes this machine (host name, home,
 * working directory and a file probe) and asks decideLinkOpen what to do. The answer decides
 * whether the target goes to the desktop, a file is shown, or the user is asked first. Files reach
 * showFile, which sends folders to the file manager and everything else to the host's viewer
 * callback or a new viewer window. The desktop step goes through desktopOpen_, which defaults to
 * openOnDesktop and can be replaced.
 */
#include "korvid/App/LinkOpener.h"

#include "Grelmark/Core/Selection/LinkOpenPolicy.h"
#include "korvid/Platform/DesktopOpener.h"
#include "korvid/UI/FileViewerWidget.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QMessageBox>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

grelmark::LinkOpenContext hostContext(const std::string& workingDirectory) {
    grelmark::LinkOpenContext context;
    // The buffer is zeroed and gethostname may fill all but its last byte, so the name stays
    // terminated even when cut short.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) context.hostName = host;
    // HOME wins when set and not empty, then the running user's password entry; when neither gives
    // one, the home stays empty.
    if (const char* home = std::getenv("HOME"); home && *home) {
        context.homeDirectory = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        context.homeDirectory = pw->pw_dir;
    }
    context.workingDirectory = workingDirectory;
    // Classifies a path without opening it: a regular file with any execute bit counts as
    // executable, so a script marked 755 is told apart from a 644 file.
    context.probe = [](const std::string& path) {
        using Kind = grelmark::LinkOpenContext::FileKind;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return Kind::missing;
        if (S_ISDIR(st.st_mode)) return Kind::directory;
        if (!S_ISREG(st.st_mode)) return Kind::unknown;
        return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? Kind::executable : Kind::regular;
    };
    return context;
}

} // namespace

void LinkOpener::open(const grelmark::LinkMatch& link, const std::string& workingDirectory) {
    const grelmark::LinkOpenDecision decision =
        grelmark::decideLinkOpen(link.text, hostContext(workingDirectory));
    switch (decision.action) {
    case grelmark::LinkOpenAction::open:
        if (!desktopOpen_(decision.target))
            QMessageBox::warning(parent_, QStringLiteral("Open link"),
                                 QStringLiteral("The desktop could not open\n%1")
                                     .arg(QString::fromStdString(decision.display)));
        return;
    case grelmark::LinkOpenAction::openInViewer: showFile(decision.path); return;
    case grelmark::LinkOpenAction::ask: break;
    }
    const auto answer = QMessageBox::question(
        parent_, QStringLiteral("Open link"),
        QStringLiteral("This link leads to:\n\n%1\n\nOpen it?").arg(QString::fromStdString(decision.display)),
        QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Open) return;
    // After the user agrees, only a path that is a regular file at this moment goes to the viewer;
    // an empty path, a folder or a missing file falls through to the desktop.
    if (!decision.path.empty()) {
        struct stat st {};
        if (::stat(decision.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // Shown, never run.
            showFile(decision.path);
            return;
        }
    }
    if (!desktopOpen_(decision.target))
        QMessageBox::warning(parent_, QStringLiteral("Open link"),
                             QStringLiteral("Nothing on this desktop opens\n%1")
                                 .arg(QString::fromStdString(decision.display)));
}

// The platform opener goes first; Qt's URL handler gets the target only when that fails, parsed in
// strict mode so a malformed address gives an invalid URL.
bool LinkOpener::openOnDesktop(const std::string& target) {
    return DesktopOpener::open(target) ||
           QDesktopServices::openUrl(QUrl(QString::fromStdString(target), QUrl::StrictMode));
}

std::string programDirectory(const std::optional<std::string>& reportedUrl) {
    // Qt gives an empty path for a URL that is not a local file, so such a report yields empty
    // just like a missing one.
    if (!reportedUrl) return {};
    return QUrl(QString::fromStdString(*reportedUrl)).toLocalFile().toStdString();
}

void LinkOpener::showFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Folders belong to the desktop's file manager.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
        return;
    }
    if (viewFile_) {
        viewFile_(path);
        return;
    }
    // The window has no parent and frees itself on close; its colours come from the parent's
    // palette, or the default one without a parent.
    const QPalette palette = parent_ ? parent_->palette() : QPalette();
    auto* viewer =
        new FileViewerWidget(std::filesystem::path(path), QFontDatabase::systemFont(QFontDatabase::FixedFont),
                             palette.color(QPalette::Base), palette.color(QPalette::Text));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(QString::fromStdString(path));
    viewer->resize(800, 600);
    viewer->show();
}

} // namespace korvid
