#pragma once
// The event intake: watches the events folder and hands every complete
// event file to onEvent, in name order, deleting each one.  Events that
// arrived while nobody listened are dropped at start.

#include "korvid/Model/Agent/ClaudeEventFolder.h"
#include "korvid/Model/Agent/DesktopNotifier.h"
#include "korvid/Platform/DirectoryWatch.h"

namespace korvid {

class ClaudeEventReceiver : public ClaudeEventSource {
public:
    explicit ClaudeEventReceiver(
        std::filesystem::path eventsDirectory = ClaudeEventFolder::defaultDirectory());

    void start() override;
    void stop() override;
    bool started() const override { return started_; }

    std::vector<std::filesystem::path> pendingFiles() const { return folder_.pendingFiles(); }
    void deliverPending();

private:
    ClaudeEventFolder folder_;
    DirectoryWatch watch_;
    bool started_ = false;
};

} // namespace korvid
