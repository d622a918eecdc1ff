/*
 * Routes each pane's notification sequences and bell into ProgramAlerts, tagged with the pane's
 * id, whether it is visible now and a fallback label. Kind-99 sequences can arrive in pieces, so
 * each pane keeps its own assembler until forget drops it.
 */
#include "korvid/App/ProgramAlertsWiring.h"

#include "korvid/Model/Settings/SettingsModel.h"

namespace korvid {

ProgramAlertsWiring::ProgramAlertsWiring(AttentionBoard& board, DesktopNotifier& notifier,
                                         const NotificationSettings& settings, Pane pane)
    : alerts_(board, notifier,
              [&settings] {
                  return ProgramAlerts::Settings{settings.isEnabled(), settings.notifiesWhenVisible(),
                                                 settings.playsSound()};
              }),
      pane_(std::move(pane)) {}

void ProgramAlertsWiring::attach(grelmark::TerminalView& view, const Uuid& leafID) {
    view.onNotify = [this, leafID](const std::string& title, const std::string& body) {
        notify(leafID, ProgramNotification{title, body});
    };
    view.onNotificationSequence = [this, leafID](int code, const std::string& payload) {
        sequence(leafID, code, payload);
    };
    view.onBell = [this, leafID] { alerts_.bell(leafID, pane_.isVisible && pane_.isVisible(leafID)); };
}

void ProgramAlertsWiring::forget(const Uuid& leafID) {
    alerts_.forget(leafID);
    assemblers_.erase(leafID);
}

void ProgramAlertsWiring::sequence(const Uuid& leafID, int code, const std::string& payload) {
    std::optional<ProgramNotification> notification;
    // Kind 9 is whole in one sequence; kind 99 goes to the pane's assembler, created on first use,
    // which yields a notification only once one is complete; other codes are ignored.
    if (code == 9)
        notification = ProgramAlerts::parseOsc9(payload);
    else if (code == 99)
        notification = assemblers_[leafID].feed(payload);
    if (notification) notify(leafID, *notification);
}

void ProgramAlertsWiring::notify(const Uuid& leafID, const ProgramNotification& notification) {
    // Without a visibility callback the pane counts as hidden; without a label callback the label
    // is empty.
    const bool visible = pane_.isVisible && pane_.isVisible(leafID);
    alerts_.notified(leafID, notification, visible, pane_.label ? pane_.label(leafID) : std::string());
}

} // namespace korvid
