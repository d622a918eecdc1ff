#pragma once
// A Qt application for view tests: the offscreen platform unless a display
// was chosen, created once for the whole test program.

#include <QApplication>

#include <cstdlib>

namespace grelmark::test {

inline QApplication& viewApplication() {
    static int argc = 1;
    static char name[] = "grelmark_view_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace grelmark::test
