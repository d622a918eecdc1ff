#pragma once
// Desktop notifications through the freedesktop notification service on
// the session bus.  Each notification offers the "default" action (the
// click); the service's ActionInvoked signal for one of ours is reported
// through onActivated with the pane the notification was about.

#include "korvid/Model/Agent/DesktopNotifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <map>

namespace korvid {

class DBusNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    // Notifications whose click is still remembered; older ones are
    // forgotten first.
    static constexpr std::size_t maxTracked = 256;

    DBusNotifier(QDBusConnection connection, QString applicationName);

    // Authorised when a notification service runs or can be started.
    void requestAuthorization(std::function<void(bool granted)> done) override;
    NotificationAuthorization authorizationStatus() override;
    void post(const DesktopNotification& notification,
              std::function<void(std::optional<std::string> error)> done) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    bool serviceAvailable();

    QDBusConnection connection_;
    QString applicationName_;
    std::map<uint, std::string> leafByNotification_;
};

} // namespace korvid
