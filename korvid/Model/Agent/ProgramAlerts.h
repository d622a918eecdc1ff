#pragma once
// Attention asked for by the program in a pane itself rather than through
// the agent's hooks: desktop-notification sequences (OSC 9 with a text,
// OSC 777 "notify", OSC 99) and the bell.  An agent running on another
// machine over ssh reaches the user this way.  In a pane the user is not
// looking at, a notification sequence marks the pane waiting and posts a
// desktop notification (when notifications are on); the bell marks it done
// and posts nothing.  A pane in view gets no mark, and a notification only
// when the user asked for those too.  Notifications from one pane are
// limited to one per `minimumGap`, so a program cannot flood the desktop.

#include "korvid/Model/Agent/AttentionBoard.h"
#include "korvid/Model/Agent/DesktopNotifier.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvid {

struct ProgramNotification {
    std::string title;
    std::string body;
};

// OSC 99 notifications arrive in pieces (title and body, possibly in
// chunks, possibly Base64); one assembler per pane puts them together.
class Osc99Assembler {
public:
    static constexpr std::size_t maxBytes = 16 * 1024;
    static constexpr std::size_t maxPending = 8;

    // One OSC 99 payload ("metadata;text"); the notification once its last
    // piece arrived.
    std::optional<ProgramNotification> feed(std::string_view payload);

private:
    std::map<std::string, ProgramNotification, std::less<>> pending_;
};

class ProgramAlerts {
public:
    struct Settings {
        bool notificationsEnabled = false;
        bool notifyWhenVisible = false;
        bool sound = true;
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds minimumGap{10};
    static constexpr std::size_t maxTitleCharacters = 120;
    static constexpr std::size_t maxBodyCharacters = 400;

    // The board, notifier and settings outlive the object.
    ProgramAlerts(AttentionBoard& board, DesktopNotifier& notifier, std::function<Settings()> settings,
                  Clock clock = std::chrono::steady_clock::now);

    // The text of an OSC 9 that is not a progress report ("4;…"); nothing
    // for those and for empty or non-UTF-8 text.
    static std::optional<ProgramNotification> parseOsc9(std::string_view payload);

    // A notification sequence from the pane's program.  `label` names the
    // pane ("project · tab") when the program gave no title.  Returns
    // whether a desktop notification was posted.
    bool notified(const Uuid& leafID, const ProgramNotification& notification, bool paneVisible,
                  const std::string& label);
    // The bell rang in the pane.
    void bell(const Uuid& leafID, bool paneVisible);

    // The pane went: its throttle is forgotten.
    void forget(const Uuid& leafID) { lastPosted_.erase(leafID); }

private:
    AttentionBoard& board_;
    DesktopNotifier& notifier_;
    std::function<Settings()> settings_;
    Clock clock_;
    std::unordered_map<Uuid, std::chrono::steady_clock::time_point> lastPosted_;
};

} // namespace korvid
