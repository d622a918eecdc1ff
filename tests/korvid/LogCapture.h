#pragma once
// Collects application log lines in memory while it lives; tests use it to
// check messages and so that nothing is written into the real home folder.

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/Brand.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace korvid::test {

// The target every test program starts with: lines go nowhere.
inline AppLog::Target discardingLogTarget() {
    return {"korvid-test", {}, nullptr};
}

class LogCapture {
public:
    LogCapture() {
        AppLog::configure({"korvid-test", {}, [this](const std::string& line) {
                               std::lock_guard guard(lock_);
                               // Strip the "[channel] " tag; tests compare messages.
                               lines_.push_back(line.substr(line.find("] ") + 2));
                           }});
    }
    ~LogCapture() { AppLog::configure(discardingLogTarget()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// Installs the discarding target, and pins the development channel, before
// any test of the program runs: whatever the build's channel, nothing a test
// forgets to redirect lands in a user's release files.
struct DiscardLogsEnvironment : ::testing::Environment {
    void SetUp() override {
        Brand::useInfoDictionary({{"KorvidChannel", "dev"}});
        AppLog::configure(discardingLogTarget());
    }
};

} // namespace korvid::test
