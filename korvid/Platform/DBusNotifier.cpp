/*
 * Posts notifications through asynchronous Notify calls to the freedesktop service and remembers
 * which pane each returned id concerns. Signals subscribed in the constructor drive the rest: a
 * click on a tracked id's default action calls onActivated, and a close forgets the id.
 * Authorisation only reflects whether the service runs or can be started.
 */
#include "korvid/Platform/DBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace korvid {

DBusNotifier::DBusNotifier(QDBusConnection connection, QString applicationName)
    : connection_(std::move(connection)), applicationName_(std::move(applicationName)) {
    // The service broadcasts these signals for every client's notifications, so the slots ignore
    // any id that is not in leafByNotification_.
    connection_.connect(service, path, interface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
    connection_.connect(service, path, interface, "NotificationClosed", this,
                        SLOT(notificationClosed(uint, uint)));
}

bool DBusNotifier::serviceAvailable() {
    auto* bus = connection_.interface();
    if (!bus) return false;
    // A service that is not running yet still counts when the bus can start it on demand (D-Bus
    // activation).
    if (bus->isServiceRegistered(service)) return true;
    auto activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

void DBusNotifier::requestAuthorization(std::function<void(bool)> done) {
    if (done) done(serviceAvailable());
}

NotificationAuthorization DBusNotifier::authorizationStatus() {
    return serviceAvailable() ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
}

void DBusNotifier::post(const DesktopNotification& notification,
                        std::function<void(std::optional<std::string>)> done) {
    QVariantMap hints;
    if (notification.sound)
        hints.insert("sound-name", QStringLiteral("message-new-instant"));
    else
        hints.insert("suppress-sound", true);
    auto message = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    // Notify arguments in order: app name, replaces-id 0 for a new notification, no icon, summary,
    // body, the action pairs of key and label, hints, and expire timeout -1 for the server's
    // default.
    message << applicationName_ << uint(0) << QString() << QString::fromStdString(notification.title)
            << QString::fromStdString(notification.body)
            << QStringList{QStringLiteral("default"), QStringLiteral("열기")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message), this);
    // Copied because the lambda runs after post returns, when `notification` may already be gone.
    std::string leafID = notification.leafID;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, leafID, done = std::move(done)](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<uint> reply = *call;
                call->deleteLater();
                if (reply.isError()) {
                    if (done) done(reply.error().message().toStdString());
                    return;
                }
                if (!leafID.empty()) {
                    // Keeps the map at maxTracked entries by dropping the entry with the smallest
                    // id.
                    if (leafByNotification_.size() >= maxTracked)
                        leafByNotification_.erase(leafByNotification_.begin());
                    leafByNotification_[reply.value()] = leafID;
                }
                if (done) done(std::nullopt);
            });
}

void DBusNotifier::actionInvoked(uint id, const QString& action) {
    auto it = leafByNotification_.find(id);
    // The entry stays after a click; it is removed only when the service reports the notification
    // closed.
    if (it == leafByNotification_.end() || action != QStringLiteral("default")) return;
    auto leafID = it->second;
    if (onActivated) onActivated(leafID);
}

void DBusNotifier::notificationClosed(uint id, uint) {
    leafByNotification_.erase(id);
}

} // namespace korvid
