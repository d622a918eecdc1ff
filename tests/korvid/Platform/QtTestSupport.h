#pragma once
// The Qt event loop for tests of the services that run on it, and a private
// D-Bus session bus (a dbus-daemon the test starts and stops), so that no
// test ever talks to the user's own desktop.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QString>

#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvid::test {

// Runs the event loop until `ready` holds or the timeout passes.
inline bool spinUntil(const std::function<bool()>& ready,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void spinFor(std::chrono::milliseconds duration) {
    spinUntil([] { return false; }, duration);
}

class PrivateBus {
public:
    // The bus has no service folders, so nothing of the machine's desktop
    // can be started on it by activation.
    PrivateBus() {
        std::string config = configDir_.path() / "bus.conf";
        writeFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out[0]);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2); // it complains about fd limits it may not raise
            std::string fd = std::to_string(out[1]);
            ::execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(), "--nofork",
                     ("--print-address=" + fd).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char buffer[512];
        std::string text;
        ssize_t n;
        while (text.find('\n') == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, std::size_t(n));
        ::close(out[0]);
        address_ = QString::fromStdString(text.substr(0, text.find('\n')));
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    TempDir configDir_;
    pid_t pid_ = -1;
    QString address_;
};

} // namespace korvid::test
