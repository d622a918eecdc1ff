#include "korvid/Model/Agent/ClaudeCredentials.h"
#include "korvid/Model/Agent/ClaudeUsageParser.h"
#include "korvid/Model/Agent/UsageText.h"
#include "korvid/Model/Workspace/StatusBarModel.h"

#include "korvid/AgentFixtures.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

using namespace korvid;
using namespace korvid::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

UsageDate at(double seconds) {
    return UsageDate(std::chrono::duration_cast<UsageDate::duration>(std::chrono::duration<double>(seconds)));
}

std::string show(const std::optional<UsageDate>& date) {
    return date ? rfc3339(*date) : "none";
}

} // namespace

TEST(ClaudeUsageParser, StatusLineFixtures) {
    auto usage = ClaudeUsageParser::parseStatusLine(readAgentFixture("statusline-oauth-ratelimits.json"));
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->fiveHourPercent, 42);
    EXPECT_EQ(usage->fiveHourResetsAt, at(1797112203));
    EXPECT_EQ(usage->weeklyPercent, 17);
    EXPECT_EQ(usage->weeklyResetsAt, at(1797540603));
    EXPECT_FALSE(usage->fableWeeklyPercent);

    EXPECT_FALSE(ClaudeUsageParser::parseStatusLine(readAgentFixture("statusline-after-turn.json")));
    EXPECT_FALSE(ClaudeUsageParser::parseStatusLine(R"({"rate_limits":{"five_hour":3}})"));
    EXPECT_FALSE(ClaudeUsageParser::parseStatusLine("[1]"));

    // A reading with only the weekly window keeps the earlier five-hour one.
    auto weekly = ClaudeUsageParser::parseStatusLine(R"({"rate_limits":{"seven_day":{"utilization":55}}})");
    ASSERT_TRUE(weekly);
    auto merged = usage->merging(*weekly);
    EXPECT_EQ(merged.fiveHourPercent, 42);
    EXPECT_EQ(merged.fiveHourResetsAt, usage->fiveHourResetsAt);
    EXPECT_EQ(merged.weeklyPercent, 55);
    EXPECT_EQ(merged.weeklyResetsAt, usage->weeklyResetsAt);
}

TEST(ClaudeUsageParser, ResetTimesAndPercentages) {
    struct Case {
        json value;
        std::string expected;
    } cases[] = {
        {1735689600, "2025-01-01T00:00:00Z"},
        {1735689600.25, "2025-01-01T00:00:00.250Z"},
        {"1735689600", "2025-01-01T00:00:00Z"},
        {"1.7356896e9", "2025-01-01T00:00:00Z"},
        {" 1735689600", "none"},
        {"1735689600 ", "none"},
        {"2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        {"2025-01-01T09:00:00+09:00", "2025-01-01T00:00:00Z"},
        {"2024-12-31T19:30:00-04:30", "2025-01-01T00:00:00Z"},
        {"2025-06-01T12:00:00.123456+00:00", "2025-06-01T12:00:00.123Z"},
        {"2025-06-01t12:00:00.5z", "2025-06-01T12:00:00.500Z"},
        {"2025-01-01T00:00:00", "none"},
        {"2025-01-01 00:00:00Z", "none"},
        {"2025-02-29T00:00:00Z", "none"},
        {"2025-13-01T00:00:00Z", "none"},
        {"2025-01-01T24:00:00Z", "none"},
        {"2025-01-01T00:00:00.Z", "none"},
        {"2025-01-01T00:00:00+0900", "none"},
        {1e300, "none"},
        {"1e300", "none"},
        {"nan", "none"},
        {"", "none"},
        {true, "none"},
        {json::array({1}), "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(ClaudeUsageParser::resetDate(&c.value)), c.expected) << c.value.dump();
    EXPECT_EQ(ClaudeUsageParser::resetDate(nullptr), std::nullopt);

    struct PercentCase {
        json object;
        std::optional<double> expected;
    } percents[] = {
        {{{"used_percentage", 42}}, 42},
        {{{"used_percentage", 42.5}, {"utilization", 10}}, 42.5},
        {{{"used_percentage", "42"}, {"utilization", 12}}, 12},
        {{{"used_percentage", nullptr}, {"utilization", 7.5}}, 7.5},
        {{{"utilization", "7"}}, std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& c : percents)
        EXPECT_EQ(ClaudeUsageParser::percent(&c.object), c.expected) << c.object.dump();
}

TEST(ClaudeUsageParser, EndpointReplyAndTheFableLimit) {
    auto fable = [](json name, json percent, json resets) {
        json entry = {{"kind", "weekly_scoped"}, {"scope", {{"model", {{"display_name", name}}}}}};
        if (!percent.is_null()) entry["percent"] = percent;
        if (!resets.is_null()) entry["resets_at"] = resets;
        return entry;
    };
    json reply = {
        {"five_hour", {{"utilization", 12}, {"resets_at", "2025-01-01T05:00:00.000+00:00"}}},
        {"seven_day", {{"utilization", 30.5}, {"resets_at", nullptr}}},
        {"limits", json::array({fable(" FABLE\t", 20, 1735689600), fable("opus", 99, nullptr),
                                fable("fable", 25, "1735776000"), fable("Fable", nullptr, 1)})},
    };
    auto usage = ClaudeUsageParser::parseOAuthUsage(reply.dump());
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->fiveHourPercent, 12);
    EXPECT_EQ(show(usage->fiveHourResetsAt), "2025-01-01T05:00:00Z");
    EXPECT_EQ(usage->weeklyPercent, 30.5);
    EXPECT_FALSE(usage->weeklyResetsAt);
    EXPECT_EQ(usage->fableWeeklyPercent, 25);
    EXPECT_EQ(show(usage->fableWeeklyResetsAt), "2025-01-02T00:00:00Z");

    // Without a counting entry the older keys are read; the first present
    // one decides, and it carries no reset time.
    struct Case {
        json reply;
        std::optional<double> fable;
    } cases[] = {
        {{{"seven_day_fable", {{"utilization", 12}, {"resets_at", 1}}}}, 12},
        {{{"limits", json::array({fable("Fable", nullptr, 1)})}, {"fable_weekly", {{"used_percentage", 3}}}},
         3},
        {{{"limits", json::array({fable("fable", 9, 1), 5})}, {"fable_seven_day", {{"utilization", 4}}}}, 4},
        {{{"fable_weekly", 5},
          {"seven_day_fable", {{"utilization", 12}}},
          {"five_hour", {{"utilization", 1}}}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = ClaudeUsageParser::parseOAuthUsage(c.reply.dump());
        ASSERT_TRUE(parsed) << c.reply.dump();
        EXPECT_EQ(parsed->fableWeeklyPercent, c.fable) << c.reply.dump();
        EXPECT_FALSE(parsed->fableWeeklyResetsAt);
    }
    EXPECT_FALSE(ClaudeUsageParser::parseOAuthUsage("{}"));
    EXPECT_FALSE(ClaudeUsageParser::parseOAuthUsage(R"({"five_hour":{"x":1}})"));
    EXPECT_FALSE(ClaudeUsageParser::parseOAuthUsage("not json"));
}

TEST(UsageText, Labels) {
    const auto now = at(1735689600);
    struct Remaining {
        double seconds;
        std::optional<std::string> text;
    } remaining[] = {
        {30, "1분"},
        {59, "1분"},
        {59.9, "1분"},
        {0.9, std::nullopt},
        {0, std::nullopt},
        {-30, std::nullopt},
        {119, "1분"},
        {3599, "59분"},
        {3600, "1시간"},
        {5400, "1시간 30분"},
        {86399, "23시간 59분"},
        {86400, "1일"},
        {93600, "1일 2시간"},
        {90061, "1일 1시간"},
        {20 * 86400 + 60, "20일"},
    };
    for (const auto& c : remaining)
        EXPECT_EQ(ClaudeUsageParser::remainingLabel(at(1735689600 + c.seconds), now), c.text) << c.seconds;

    struct Updated {
        std::optional<double> ago;
        std::string text;
    } updated[] = {
        {std::nullopt, "마지막 업데이트: 대기 중"},
        {59, "마지막 업데이트: 방금"},
        {-10, "마지막 업데이트: 방금"},
        {60, "마지막 업데이트: 1분 전"},
        {3599, "마지막 업데이트: 59분 전"},
        {7200, "마지막 업데이트: 2시간 전"},
    };
    for (const auto& c : updated) {
        std::optional<UsageDate> since;
        if (c.ago) since = at(1735689600 - *c.ago);
        EXPECT_EQ(UsageText::updatedLabel(since, now), c.text);
    }

    EXPECT_EQ(UsageText::tooltip("현재 세션", 42.9, "2시간 13분"),
              "현재 세션 · 42% 사용됨 · 2시간 13분 후 재설정");
    EXPECT_EQ(UsageText::tooltip("Fable", std::nan(""), std::nullopt), "Fable · 0% 사용됨");
}

TEST(StatusBarModel, ChipsAndSegments) {
    StatusBarModel model;
    int changes = 0;
    model.onChange = [&] { ++changes; };
    EXPECT_TRUE(model.chips(at(0)).empty());
    ClaudeUsage usage;
    usage.fiveHourPercent = 95;
    usage.fiveHourResetsAt = at(1000 + 3600);
    usage.fableWeeklyPercent = 70;
    model.setUsage(usage, at(1000));
    model.setClaudeCount(2);
    model.setClaudeCount(2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(model.claudeCountText(), "✳ 2");
    EXPECT_EQ(model.keepAwakeText(), std::nullopt);

    auto chips = model.chips(at(1000));
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].label, "세션");
    EXPECT_EQ(chips[0].level, StatusBarModel::Level::critical);
    EXPECT_EQ(chips[0].tooltip, "현재 세션 · 95% 사용됨 · 1시간 후 재설정");
    EXPECT_EQ(chips[1].label, "Fable");
    EXPECT_EQ(chips[1].level, StatusBarModel::Level::high);
    EXPECT_EQ(chips[1].tooltip, "Fable · 70% 사용됨");

    EXPECT_EQ(WorkspaceChrome::statusSegments("work", "~/work", "~/work"),
              (std::vector<std::string>{"work", "~/work"}));
    EXPECT_EQ(WorkspaceChrome::statusSegments("", std::string(), "~/x"), (std::vector<std::string>{"~/x"}));
}

TEST(ClaudeCredentials, ReadsOnlyAWellFormedToken) {
    EXPECT_EQ(ClaudeCredentials::readAccessToken(agentFixture("credentials-format-fake.json")),
              "sk-ant-oat01-mock-access-token");
    TempDir dir;
    struct Case {
        std::string content;
    } bad[] = {{R"({"claudeAiOauth":{"accessToken":"abc\r\nX-Evil: 1"}})"},
               {R"({"claudeAiOauth":{"accessToken":""}})"},
               {R"({"claudeAiOauth":{"accessToken":5}})"},
               {R"({"accessToken":"abc"})"},
               {"{"}};
    for (const auto& c : bad) {
        writeFile(dir / "c.json", c.content);
        EXPECT_EQ(ClaudeCredentials::readAccessToken(dir / "c.json"), std::nullopt) << c.content;
    }
    EXPECT_EQ(ClaudeCredentials::readAccessToken(dir / "missing.json"), std::nullopt);
}
