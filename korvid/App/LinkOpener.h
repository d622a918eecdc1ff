#pragma once
// What opening a link from the terminal does in the application: web and
// mail addresses go to the desktop's opener (started without a shell),
// files on this machine open in the file viewer, and anything else is shown
// to the user with its real target first, opened only when they agree.

#include "Grelmark/Core/Selection/LinkDetector.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace korvid {

class LinkOpener {
public:
    // `parent` owns the question and the viewer windows.  `viewFile`, when
    // given, shows a file in the host's own viewer instead of a window.
    explicit LinkOpener(QWidget* parent, std::function<void(const std::string& path)> viewFile = {})
        : parent_(parent), viewFile_(std::move(viewFile)) {}

    // `workingDirectory` is the program's (OSC 7), for relative paths; may be empty.
    void open(const grelmark::LinkMatch& link, const std::string& workingDirectory);

    // Hands a target to the desktop; false when nothing there opens it.
    using DesktopOpen = std::function<bool(const std::string& target)>;
    // The desktop's opener for web and mail addresses, then its handler for
    // the target's scheme.
    static bool openOnDesktop(const std::string& target);
    void setDesktopOpen(DesktopOpen open) { desktopOpen_ = std::move(open); }

private:
    void showFile(const std::string& path);

    QWidget* parent_;
    std::function<void(const std::string& path)> viewFile_;
    DesktopOpen desktopOpen_ = openOnDesktop;
};

// The program's working directory as a path, from its OSC 7 report; empty when unknown.
std::string programDirectory(const std::optional<std::string>& reportedUrl);

} // namespace korvid
