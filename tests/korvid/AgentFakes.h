/*
 * Test doubles that record what the code under test asks of them instead of reaching the desktop
 * or a real event feed. RecordingNotifier answers each authorization request and each post at
 * once, before returning, from its status and failure fields, and keeps every posted notification.
 * FakeEventSource only remembers whether start or stop was called last.
 */
#pragma once
// Recording stand-ins for the desktop notification service and the event
// intake.

#include "korvid/Model/Agent/DesktopNotifier.h"

#include <string>
#include <vector>

namespace korvid::test {

struct RecordingNotifier : DesktopNotifier {
    void requestAuthorization(std::function<void(bool)> done) override {
        ++authorizationRequests;
        done(status == NotificationAuthorization::authorized);
    }
    NotificationAuthorization authorizationStatus() override { return status; }
    void post(const DesktopNotification& notification,
              std::function<void(std::optional<std::string>)> done) override {
        posted.push_back(notification);
        done(failure);
    }

    NotificationAuthorization status = NotificationAuthorization::authorized;
    // Empty by default, so each post reports success; set a message to make every post report that
    // failure.
    std::optional<std::string> failure;
    std::vector<DesktopNotification> posted;
    int authorizationRequests = 0;
};

struct FakeEventSource : ClaudeEventSource {
    void start() override { started_ = true; }
    void stop() override { started_ = false; }
    bool started() const override { return started_; }
    bool started_ = false;
};

} // namespace korvid::test
