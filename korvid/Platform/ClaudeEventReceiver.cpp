#include "korvid/Platform/ClaudeEventReceiver.h"

namespace korvid {

ClaudeEventReceiver::ClaudeEventReceiver(std::filesystem::path eventsDirectory)
    : folder_(eventsDirectory), watch_(eventsDirectory, [this](const std::vector<std::string>&) {
          if (started_) deliverPending();
      }) {}

void ClaudeEventReceiver::start() {
    if (started_) return;
    started_ = true;
    // Created private before anything can watch or write it.
    folder_.prepare();
    // Watching before clearing: every file written after start() is then
    // followed by a notice, so none can sit unnoticed in the folder.
    watch_.start();
    folder_.discardPending();
}

void ClaudeEventReceiver::stop() {
    watch_.stop();
    started_ = false;
}

void ClaudeEventReceiver::deliverPending() {
    folder_.deliverPending(onEvent);
}

} // namespace korvid
