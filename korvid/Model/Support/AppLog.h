#pragma once
// The application log: every line goes to the system log, tagged with the
// channel name, and to the channel's log file with a UTC time stamp.  Safe
// to call from any thread; failures are swallowed (a lost log line must not
// disturb the caller).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korvid {

void appLog(std::string_view message);

class AppLog final {
public:
    struct Target {
        std::string channelName;
        std::filesystem::path file;
        // Receives "[" + channel name + "] " + message; by default syslog.
        std::function<void(const std::string&)> systemLog;
    };

    // The target the running process logs to unless configure() replaced it:
    // the channel's state directory, file channel name + ".log", syslog.
    static Target defaultTarget();
    static void configure(Target target);

    // "2024-05-01T12:34:56Z"
    static std::string iso8601(std::chrono::system_clock::time_point time);

    static void write(std::string_view message);
};

} // namespace korvid
