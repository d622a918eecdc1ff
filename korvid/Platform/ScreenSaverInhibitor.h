#pragma once
// Keeps the display awake through the freedesktop screen-saver service's
// Inhibit and UnInhibit calls on the session bus.  Desktops publish the
// service at one of two object paths; the first that answers is used.

#include "korvid/Model/Agent/AwakeManager.h"

#include <QDBusConnection>
#include <QString>

namespace korvid {

class ScreenSaverInhibitor : public DisplaySleepInhibitor {
public:
    static constexpr const char* service = "org.freedesktop.ScreenSaver";
    static constexpr const char* interface = "org.freedesktop.ScreenSaver";

    // `timeoutMs` bounds each call, so a hung service cannot freeze the
    // application.
    ScreenSaverInhibitor(QDBusConnection connection, QString applicationName, int timeoutMs = 2000);

    std::optional<std::uint32_t> inhibit(const std::string& reason) override;
    void uninhibit(std::uint32_t cookie) override;

private:
    QDBusConnection connection_;
    QString applicationName_;
    int timeoutMs_;
    QString path_; // where the last inhibit succeeded
};

} // namespace korvid
