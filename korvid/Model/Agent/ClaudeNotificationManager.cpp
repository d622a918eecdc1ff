/*
 * Settings live in UserDefaults under the channel prefix and are read again on each call, so a
 * change made elsewhere applies at the next event. Turning notifications on stores the switch,
 * asks the notifier for permission, installs the hooks and routes the receiver's events into
 * handle; turning them off removes the hooks and detaches the receiver. handle finds the event's
 * pane through leafFinder and records its session. It then sets an attention mark when the pane is
 * not visible and posts a desktop notification. A click on that notification returns through
 * onActivated to onJump.
 */
#include "korvid/Model/Agent/ClaudeNotificationManager.h"

#include "korvid/Model/Support/AppLog.h"

namespace korvid {

ClaudeNotificationManager::ClaudeNotificationManager(UserDefaults& defaults, std::string defaultsPrefix,
                                                     HooksInstaller hooks, ClaudeEventSource& receiver,
                                                     DesktopNotifier& notifier, std::string displayName)
    : defaults_(defaults), prefix_(std::move(defaultsPrefix)), hooks_(std::move(hooks)), receiver_(receiver),
      notifier_(notifier), displayName_(std::move(displayName)) {
    // Each notification carries its pane id as text. A click whose id does not parse as a Uuid, or
    // a click with no onJump set, does nothing.
    notifier_.onActivated = [this](const std::string& leafID) {
        if (auto id = Uuid::parse(leafID); id && onJump) onJump(*id);
    };
}

bool ClaudeNotificationManager::isEnabled() const {
    // Defaults: notifications off, "whenVisible" off, sound on; resetToDefaults writes the same
    // values.
    return defaults_.boolValue(key("notify.enabled"), false);
}

bool ClaudeNotificationManager::notifiesWhenVisible() const {
    return defaults_.boolValue(key("notify.whenVisible"), false);
}

bool ClaudeNotificationManager::playsSound() const {
    return defaults_.boolValue(key("notify.sound"), true);
}

void ClaudeNotificationManager::stateChanged() {
    if (onStateChanged) onStateChanged();
}

void ClaudeNotificationManager::wireAndStartReceiver() {
    // The callback captures this, so stopReceiver clears it again after stopping the receiver.
    receiver_.onEvent = [this](const ClaudeEvent& event) { handle(event); };
    receiver_.start();
}

void ClaudeNotificationManager::stopReceiver() {
    receiver_.stop();
    receiver_.onEvent = nullptr;
}

void ClaudeNotificationManager::startIfEnabled() {
    if (!isEnabled()) return;
    hooks_.setInstalled(true);
    wireAndStartReceiver();
}

void ClaudeNotificationManager::setEnabled(bool enabled) {
    defaults_.setBool(key("notify.enabled"), enabled);
    if (enabled) {
        notifier_.requestAuthorization(
            [](bool granted) { appLog(granted ? "notify: 권한 허용" : "notify: 권한 거부"); });
        hooks_.setInstalled(true);
        wireAndStartReceiver();
    } else {
        hooks_.setInstalled(false);
        stopReceiver();
    }
    stateChanged();
}

void ClaudeNotificationManager::resetToDefaults() {
    defaults_.setBool(key("notify.whenVisible"), false);
    defaults_.setBool(key("notify.sound"), true);
    // setEnabled(false) already calls stateChanged, so the else branch makes sure onStateChanged
    // fires exactly once in both cases.
    if (isEnabled())
        setEnabled(false);
    else
        stateChanged();
}

void ClaudeNotificationManager::settingsChanged() {
    stateChanged();
}

void ClaudeNotificationManager::sendTestNotification() {
    // The test notification is posted inside the permission callback whether or not permission was
    // granted, so the log records what the system did with it.
    notifier_.requestAuthorization([this](bool granted) {
        appLog(std::string("notify: 테스트 — 권한 ") + (granted ? "허용" : "거부"));
        DesktopNotification notification;
        notification.title = displayName_ + " 테스트 알림";
        notification.body = "이게 보이면 알림 권한·표시는 정상입니다";
        notification.sound = playsSound();
        post(std::move(notification), "테스트");
    });
}

void ClaudeNotificationManager::handle(const ClaudeEvent& event) {
    // An event that no pane claims is dropped before anything else, including its session id.
    std::optional<LeafMatch> match = leafFinder ? leafFinder(event) : std::nullopt;
    if (!match) {
        appLog("notify: pane 매핑 실패 → 드롭 (pids=" + event.pidList() + ", cwd=" + event.cwd.value_or("-") +
               ")");
        return;
    }
    // The session is recorded before the event-name filter, so an event of any kind that carries a
    // session id updates the ledger.
    if (event.sessionID && onSessionObserved) onSessionObserved(match->leafID, *event.sessionID);

    // Only "Stop" and "Notification" lead to marks or notifications; every other event name ends
    // here.
    AttentionKind kind;
    if (event.eventName == "Stop")
        kind = AttentionKind::done;
    else if (event.eventName == "Notification")
        kind = AttentionKind::waiting;
    else
        return;

    // A pane with no isLeafVisible callback counts as not visible. A visible pane never gets an
    // attention mark, and it gets a notification only when "notify.whenVisible" is on.
    if (isLeafVisible && isLeafVisible(match->leafID)) {
        if (!notifiesWhenVisible()) {
            appLog("notify: 보고 있는 pane — 생략");
            return;
        }
    } else {
        if (onAttention) onAttention(match->leafID, kind);
        if (onAttentionMessage) onAttentionMessage(match->leafID, kind, event.message.value_or(""));
    }

    DesktopNotification notification;
    // Only the waiting notification takes the sound setting; the done notification keeps the
    // default value of sound. A waiting event with no message shows the pane label as its body.
    if (kind == AttentionKind::waiting) {
        notification.title = "Claude가 기다리고 있어요";
        notification.body = event.message.value_or(match->label);
        notification.sound = playsSound();
    } else {
        notification.title = "Claude 응답 완료";
        notification.body = match->label;
    }
    notification.leafID = match->leafID.toString();
    post(std::move(notification), event.eventName + " → " + match->label);
}

void ClaudeNotificationManager::post(DesktopNotification notification, const std::string& label) {
    appLog("notify: 게시 시도 '" + label + "' — 권한 상태 " +
           std::to_string(int(notifier_.authorizationStatus())) + " (2=허용, 0=미결정, 1=거부)");
    // Each post gets its own random identifier, apart from the pane id that travels in leafID.
    notification.identifier = Uuid::random().toString();
    notifier_.post(notification, [label](std::optional<std::string> error) {
        appLog(error ? "notify: 게시 실패 — " + *error : "notify: 게시됨 '" + label + "'");
    });
}

} // namespace korvid
