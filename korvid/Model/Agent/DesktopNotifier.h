#pragma once
// What the agent companion needs from the desktop's notification service
// and from the event intake, as small interfaces so that the logic runs
// (and is tested) without a desktop.

#include "korvid/Model/Agent/ClaudeEvent.h"

#include <functional>
#include <optional>
#include <string>

namespace korvid {

struct DesktopNotification {
    std::string identifier; // fresh per notification
    std::string title;
    std::string body;
    bool sound = false;
    // The pane to jump to when the notification is clicked (a UUID string).
    std::string leafID;
};

// Coded as the log lines show them: "(2=허용, 0=미결정, 1=거부)".
enum class NotificationAuthorization { notDetermined = 0, denied = 1, authorized = 2 };

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Whether notifications can be shown; answers on the caller's thread.
    virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
    virtual NotificationAuthorization authorizationStatus() = 0;
    // `done` gets nothing on success, else the error's description.
    virtual void post(const DesktopNotification& notification,
                      std::function<void(std::optional<std::string> error)> done) = 0;

    // The user clicked a notification; gets its leafID.  Set by the owner.
    std::function<void(const std::string& leafID)> onActivated;
};

// The event intake (the watched events folder).
class ClaudeEventSource {
public:
    virtual ~ClaudeEventSource() = default;
    // Drops what is pending and starts delivering new events to onEvent;
    // does nothing when started.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool started() const = 0;

    std::function<void(const ClaudeEvent&)> onEvent;
};

} // namespace korvid
