// The highlighter's engine on its own thread with the real scripts (the
// tests that need them are skipped when script/bootstrap could not install
// them).
#include "korvid/LogCapture.h"
#include "korvid/Platform/CodeHighlighter.h"
#include "korvid/Platform/QtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvid {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

// True when some run covers exactly the given word and carries a colour.
bool hasRun(const HighlightedText& text, std::string_view word) {
    return std::any_of(text.runs.begin(), text.runs.end(), [&](const HighlightRun& run) {
        return text.text.substr(run.start, run.length) == word && run.style.color;
    });
}

class CodeHighlighterTest : public ::testing::Test {
protected:
    // Every test in this fixture is skipped when the highlighter reports its scripts unavailable.
    void SetUp() override {
        if (!CodeHighlighter(CodeHighlighter::defaultAssets()).available())
            GTEST_SKIP() << "highlighter scripts not installed";
    }
};

TEST_F(CodeHighlighterTest, ColoursKnownLanguagesAndRefusesTheRest) {
    CodeHighlighter highlighter(CodeHighlighter::defaultAssets());
    EXPECT_TRUE(highlighter.theme().background());
    auto python = highlighter.highlightNow("def f(x):\n    return \"a < b\"  # note\n", "python");
    ASSERT_TRUE(python);
    EXPECT_EQ(python->text, "def f(x):\n    return \"a < b\"  # note\n");
    EXPECT_TRUE(hasRun(*python, "def"));
    EXPECT_TRUE(hasRun(*python, "\"a < b\""));
    // Languages that live in files of their own are loaded too.
    auto cmake = highlighter.highlightNow("cmake_minimum_required(VERSION 3.25)\n", "cmake");
    ASSERT_TRUE(cmake);
    EXPECT_FALSE(cmake->runs.empty());

    EXPECT_FALSE(highlighter.highlightNow("x", "no-such-language"));
    // The language is an argument, not source: quotes in it do nothing.
    EXPECT_FALSE(highlighter.highlightNow("x", "python'); throw 1; ('"));
    // The size cap is inclusive. 300 KiB plus one byte is refused, while exactly 300 KiB is
    // highlighted.
    EXPECT_FALSE(highlighter.highlightNow(std::string(300 * 1024 + 1, 'x'), "python")) << "over the cap";
    EXPECT_TRUE(highlighter.highlightNow(std::string(300 * 1024, 'x'), "python")) << "at the cap";
}

// The first request's owner is released before its result can arrive, so its callback must never
// run. The second, live owner gets a coloured result on the main thread.
TEST_F(CodeHighlighterTest, ResultsArriveOnTheMainThreadOnlyForLiveOwners) {
    CodeHighlighter highlighter(CodeHighlighter::defaultAssets());
    // The int is only a lifetime token for the request; its value is never read.
    auto owner = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    std::optional<CodeHighlighter::Result> got;
    bool goneCalled = false;
    highlighter.highlight("int main() {}", "cpp", gone, [&](CodeHighlighter::Result) { goneCalled = true; });
    gone.reset();
    highlighter.highlight("int main() {}", "cpp", owner,
                          [&](CodeHighlighter::Result result) { got = result; });
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 10s));
    ASSERT_TRUE(*got);
    EXPECT_TRUE(hasRun(**got, "int"));
    EXPECT_FALSE(goneCalled);
}

TEST_F(CodeHighlighterTest, TheWatchdogGivesUpOnAStuckScriptAndCarriesOn) {
    test::LogCapture log;
    // The 300 ms argument is the watchdog limit that the log line below quotes.
    CodeHighlighter highlighter(CodeHighlighter::defaultAssets(), 300ms);
    // A language whose rule keeps the engine busy for 1.5 s.
    highlighter.setExtraScriptForTesting(
        "hljs.registerLanguage('slow', function () { return { contains: [ { begin: /x/, 'on:begin': function "
        "() {"
        " var t = Date.now(); while (Date.now() - t < 1500) {} } } ] }; });");
    auto owner = std::make_shared<int>(0);
    std::optional<CodeHighlighter::Result> slow;
    std::optional<CodeHighlighter::Result> next;
    // The slow rule busies the engine for 1.5 s, past the 300 ms limit. The watchdog gives up on
    // it, so slow gets an empty result, and the queued cpp request is answered by a fresh engine.
    highlighter.highlight("x", "slow", owner, [&](CodeHighlighter::Result r) { slow = r; });
    highlighter.highlight("int x;", "cpp", owner, [&](CodeHighlighter::Result r) { next = r; });
    ASSERT_TRUE(spinUntil([&] { return slow.has_value() && next.has_value(); }, 10s));
    EXPECT_FALSE(*slow);
    EXPECT_TRUE(*next) << "the queue moved to a fresh engine";
    auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("viewer: 강조가 300 ms 안에");
    }));
}

// With no scripts at the given path, both the synchronous and queued calls yield empty results,
// and the missing scripts are logged first.
TEST(CodeHighlighterMissing, WithoutScriptsNothingIsColouredAndItIsLogged) {
    test::LogCapture log;
    CodeHighlighter highlighter("/nonexistent-highlighter-assets");
    EXPECT_FALSE(highlighter.available());
    EXPECT_FALSE(highlighter.highlightNow("int x;", "cpp"));
    auto owner = std::make_shared<int>(0);
    std::optional<CodeHighlighter::Result> got;
    highlighter.highlight("int x;", "cpp", owner, [&](CodeHighlighter::Result r) { got = r; });
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 2s));
    EXPECT_FALSE(*got);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines().front().starts_with("viewer: 강조 스크립트를 찾을 수 없습니다"));
}

} // namespace
} // namespace korvid
