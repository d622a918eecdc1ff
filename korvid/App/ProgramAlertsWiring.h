#pragma once
// Attention asked for by the programs in the panes themselves: their
// desktop-notification sequences and the bell, taken from each pane's view
// to the attention marks and the desktop's notifications.

#include "Grelmark/View/TerminalView.h"
#include "korvid/Model/Agent/ProgramAlerts.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace korvid {

class NotificationSettings;

class ProgramAlertsWiring {
public:
    struct Pane {
        // The user sees the pane now.
        std::function<bool(const Uuid&)> isVisible;
        // "project · tab", the title of a notification that brought none.
        std::function<std::string(const Uuid&)> label;
    };

    // Everything given outlives the object.
    ProgramAlertsWiring(AttentionBoard& board, DesktopNotifier& notifier,
                        const NotificationSettings& settings, Pane pane);

    // Takes the view's notification and bell callbacks for the pane.
    void attach(grelmark::TerminalView& view, const Uuid& leafID);
    // The pane went.
    void forget(const Uuid& leafID);

private:
    void sequence(const Uuid& leafID, int code, const std::string& payload);
    void notify(const Uuid& leafID, const ProgramNotification& notification);

    ProgramAlerts alerts_;
    Pane pane_;
    std::unordered_map<Uuid, Osc99Assembler> assemblers_;
};

} // namespace korvid
