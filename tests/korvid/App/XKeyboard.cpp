/*
 * Synthesizes key presses on the X server through the XTest extension and switches its keyboard
 * layout by running setxkbmap. open connects and checks for the extension before building the
 * object, which then owns the connection until the destructor closes it. keycodeOf maps a keysym
 * through the current layout, chord sends presses then releases and flushes, and setLayout waits
 * for the child process before syncing with the server.
 */
#include "korvid/App/XKeyboard.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace korvid::test {

namespace {
// display_ is held as an untyped pointer; each call casts it back to an Xlib display here.
Display* x(void* display) {
    return static_cast<Display*>(display);
}
} // namespace

std::unique_ptr<XKeyboard> XKeyboard::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<XKeyboard>(new XKeyboard(display));
}

XKeyboard::~XKeyboard() {
    XCloseDisplay(x(display_));
}

std::optional<unsigned> XKeyboard::keycodeOf(unsigned long keysym) const {
    const KeyCode code = XKeysymToKeycode(x(display_), keysym);
    // Xlib returns keycode 0 when no key produces the keysym in the current layout.
    if (code == 0) return std::nullopt;
    return code;
}

void XKeyboard::chord(const std::vector<unsigned>& keycodes) {
    for (unsigned code : keycodes)
        XTestFakeKeyEvent(x(display_), code, True, CurrentTime);
    // Releasing in reverse keeps keys pressed first, such as modifiers, held until the later keys
    // are up.
    for (auto it = keycodes.rbegin(); it != keycodes.rend(); ++it)
        XTestFakeKeyEvent(x(display_), *it, False, CurrentTime);
    XFlush(x(display_));
}

bool XKeyboard::setLayout(const std::string& layout) {
    const char* display = std::getenv("DISPLAY");
    if (!display) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("setxkbmap", "setxkbmap", "-display", display, "-layout", layout.c_str(), "-option", "",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait or an exec failure (exit code 127 from the child) all end in
    // false.
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    XSync(x(display_), False);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace korvid::test
