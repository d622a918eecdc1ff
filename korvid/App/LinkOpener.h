#pragma once
// What opening a link from the terminal does in the application: web and
// mail addresses go to the desktop's opener (started without a shell),
// files on this machine open in the file viewer, and anything else is shown
// to the user with its real target first, opened only when they agree.

#include "Grelmark/Core/Selection/LinkDetector.h"

#include <string>

class QWidget;

namespace korvid {

class LinkOpener {
public:
    // `parent` owns the question and the viewer windows.
    explicit LinkOpener(QWidget* parent) : parent_(parent) {}

    // `workingDirectory` is the program's (OSC 7), for relative paths; may be empty.
    void open(const grelmark::LinkMatch& link, const std::string& workingDirectory);

private:
    void showFile(const std::string& path);

    QWidget* parent_;
};

} // namespace korvid
