#pragma once
// The panes that want the user, for the attention list and the window
// title: every marked pane with its mark, since when it has had that mark
// and the last message that came with it.  The marks themselves stay in the
// AttentionCenter (the tab bar and the sidebar read them there); a mark
// cleared there leaves the board too.

#include "korvid/Model/Agent/AttentionCenter.h"
#include "korvid/Model/Support/Uuid.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvid {

struct AttentionEntry {
    Uuid leafID;
    AttentionKind kind = AttentionKind::done;
    std::chrono::system_clock::time_point since; // when the pane got this mark
    std::string message;                         // the last message with it, may be empty
};

class AttentionBoard {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit AttentionBoard(AttentionCenter& center, Clock clock = std::chrono::system_clock::now);

    // Marks the pane (through the center) and keeps the message.  A mark
    // that is raised (done to waiting) starts its time again; the same mark
    // again keeps its start and takes the newer message.
    void mark(const Uuid& leafID, AttentionKind kind, std::string message = {});
    // The user went to the pane.
    void clear(const Uuid& leafID);

    // Every marked pane: waiting before done, oldest first within each.
    std::vector<AttentionEntry> entries();
    // How many panes wait for the user.
    int waitingCount() const;

    // The window title with the number of waiting panes in front, so it
    // stays visible when a task bar shortens the title: "(2) Korvid".
    static std::string windowTitle(std::string_view base, int waiting);
    // How long ago, as the list shows it: "방금", "5분 전", "3시간 전", "2일 전".
    static std::string ago(std::chrono::system_clock::duration elapsed);
    // Message text for one line of the list: control characters and line
    // breaks become spaces, runs of spaces one, at most `maxCharacters`
    // characters (an ellipsis when cut).
    static std::string oneLine(std::string_view message, std::size_t maxCharacters = 120);

private:
    struct Record {
        AttentionKind kind;
        std::chrono::system_clock::time_point since;
        std::string message;
    };
    // Follows the center: forgets cleared panes, takes up marks set there
    // directly (from now, without a message), and follows raised marks.
    void sync();

    AttentionCenter& center_;
    Clock clock_;
    std::unordered_map<Uuid, Record> records_;
};

} // namespace korvid
