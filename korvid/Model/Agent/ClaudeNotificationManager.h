#pragma once
// Turns agent events into attention marks, session records and desktop
// notifications.  Owns the switch "notify.enabled" (which also installs or
// removes the agent hooks) and reads "notify.whenVisible" and
// "notify.sound"; the application wires the callbacks that find a pane,
// tell whether the user is looking at it, and act on a click.

#include "korvid/Model/Agent/AttentionCenter.h"
#include "korvid/Model/Agent/DesktopNotifier.h"
#include "korvid/Model/Agent/HooksInstaller.h"
#include "korvid/Model/Settings/SettingsModel.h"
#include "korvid/Model/Settings/UserDefaults.h"
#include "korvid/Model/Support/Uuid.h"

#include <functional>
#include <optional>
#include <string>

namespace korvid {

class ClaudeNotificationManager : public NotificationSettings {
public:
    struct LeafMatch {
        Uuid leafID;
        std::string label; // project name + " · " + tab title
    };

    // `defaultsPrefix` is the channel's prefix ("korvid."); `displayName`
    // titles the test notification.  The receiver and notifier outlive the
    // manager.
    ClaudeNotificationManager(UserDefaults& defaults, std::string defaultsPrefix, HooksInstaller hooks,
                              ClaudeEventSource& receiver, DesktopNotifier& notifier,
                              std::string displayName);
    ClaudeNotificationManager(const ClaudeNotificationManager&) = delete;
    ClaudeNotificationManager& operator=(const ClaudeNotificationManager&) = delete;

    // At launch: with notifications on, installs the hooks and starts the
    // receiver.
    void startIfEnabled();

    bool isEnabled() const override;
    bool notifiesWhenVisible() const override;
    bool playsSound() const override;
    void setEnabled(bool enabled) override;
    void resetToDefaults() override;
    void settingsChanged() override;

    void sendTestNotification();
    // One event from the receiver.
    void handle(const ClaudeEvent& event);

    std::function<std::optional<LeafMatch>(const ClaudeEvent&)> leafFinder;
    std::function<bool(const Uuid&)> isLeafVisible;
    std::function<void(const Uuid&)> onJump;
    std::function<void()> onStateChanged;
    std::function<void(const Uuid&, AttentionKind)> onAttention;
    // The same mark with the agent's message (empty when it sent none), for
    // the attention list.
    std::function<void(const Uuid&, AttentionKind, const std::string& message)> onAttentionMessage;
    std::function<void(const Uuid&, const std::string&)> onSessionObserved;

private:
    std::string key(std::string_view name) const { return prefix_ + std::string(name); }
    void wireAndStartReceiver();
    void stopReceiver();
    void post(DesktopNotification notification, const std::string& label);
    void stateChanged();

    UserDefaults& defaults_;
    std::string prefix_;
    HooksInstaller hooks_;
    ClaudeEventSource& receiver_;
    DesktopNotifier& notifier_;
    std::string displayName_;
};

} // namespace korvid
