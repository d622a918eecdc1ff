/*
 * Each call blocks for at most timeoutMs_. inhibit tries the two object paths in order and stores
 * the first that answers in path_; uninhibit sends the cookie back to that same path.
 */
#include "korvid/Platform/ScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace korvid {

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection connection, QString applicationName, int timeoutMs)
    : connection_(std::move(connection)), applicationName_(std::move(applicationName)),
      timeoutMs_(timeoutMs) {}

std::optional<std::uint32_t> ScreenSaverInhibitor::inhibit(const std::string& reason) {
    for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, "Inhibit");
        message << applicationName_ << QString::fromStdString(reason);
        QDBusReply<uint> reply = connection_.call(message, QDBus::Block, timeoutMs_);
        // A failed or timed-out call leaves the reply invalid and the next path is tried; when
        // both fail, path_ keeps its earlier value.
        if (reply.isValid()) {
            path_ = path;
            return reply.value();
        }
    }
    return std::nullopt;
}

void ScreenSaverInhibitor::uninhibit(std::uint32_t cookie) {
    // With no successful inhibit path_ is empty and nothing is sent; the UnInhibit reply is not
    // checked.
    if (path_.isEmpty()) return;
    auto message = QDBusMessage::createMethodCall(service, path_, interface, "UnInhibit");
    message << uint(cookie);
    connection_.call(message, QDBus::Block, timeoutMs_);
}

} // namespace korvid
