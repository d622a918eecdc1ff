/*
 * Tests the process-wide log. Each appLog call goes to a system sink, prefixed with the bracketed
 * app name, and as a UTC-timestamped line to a file whose parent folders are created as needed.
 * The fixture points the global target at a temporary file for each test and sets a discarding
 * target afterwards, so these tests rely on running one at a time. The thread test checks that
 * concurrent lines are neither lost nor interleaved.
 */
#include "korvid/Model/Support/AppLog.h"

#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <thread>
#include <vector>

using namespace korvid;
using korvid::test::TempDir;

namespace {

// The sink is called from several threads in the concurrency test, so the mutex guards the vector.
struct LogCapture {
    std::mutex lock;
    std::vector<std::string> systemLines;
};

// Points the process log at a temporary file for one test and restores the
// default afterwards.
class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLog::configure(
            {"korvid-dev", dir / "state" / "nested" / "korvid-dev.log", [this](const std::string& line) {
                 std::lock_guard guard(capture.lock);
                 capture.systemLines.push_back(line);
             }});
    }
    void TearDown() override { AppLog::configure(test::discardingLogTarget()); }

    TempDir dir;
    LogCapture capture;
};

// Splits on '\n' and drops the empty piece after the last line end, so "a\nb\n" gives {"a","b"}.
// Text without a final line end fails the check.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "log does not end with a line feed";
    return out;
}

} // namespace

TEST_F(AppLogTest, WritesSystemLogAndTimestampedFileLine) {
    appLog("hooks: 주입 완료");
    ASSERT_EQ(capture.systemLines.size(), 1u);
    EXPECT_EQ(capture.systemLines[0], "[korvid-dev] hooks: 주입 완료");

    auto fileLines = lines(test::readFile(dir / "state" / "nested" / "korvid-dev.log"));
    ASSERT_EQ(fileLines.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(fileLines[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ hooks: 주입 완료)")))
        << fileLines[0];
}

TEST_F(AppLogTest, LinesFromManyThreadsStayWhole) {
    constexpr int threads = 8, perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                appLog("notify: thread " + std::to_string(t) + " line " + std::to_string(i) + " 끝");
        });
    for (auto& worker : workers)
        worker.join();

    auto fileLines = lines(test::readFile(dir / "state" / "nested" / "korvid-dev.log"));
    ASSERT_EQ(fileLines.size(), std::size_t(threads * perThread));
    // A single \d for the thread number is enough, since threads are numbered 0 to 7.
    std::regex shape(R"(\S+Z notify: thread \d line \d+ 끝)");
    for (const auto& line : fileLines)
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
    EXPECT_EQ(capture.systemLines.size(), std::size_t(threads * perThread));
}

TEST(AppLogFormat, Iso8601IsUtcToTheSecond) {
    using namespace std::chrono;
    // The 750 ms must be dropped, not rounded up to the next second.
    auto time = system_clock::time_point(seconds(1714566896)) + milliseconds(750);
    EXPECT_EQ(AppLog::iso8601(time), "2024-05-01T12:34:56Z");
}
