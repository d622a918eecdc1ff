/*
 * Tests the channel-dependent naming in Brand, plus tilde expansion of working directories and
 * UUID generation and parsing. Channel detection takes an explicit channel entry first. Otherwise
 * it compares the bundle identifier exactly with the release one and treats anything else,
 * including no info at all, as dev. Paths come from a UserPaths value whose XDG config home, when
 * set and absolute, replaces ~/.config for config folders only.
 */
#include "korvid/Model/Support/Brand.h"
#include "korvid/Model/Support/Uuid.h"
#include "korvid/Model/Workspace/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <set>

using namespace korvid;
using Channel = Brand::Channel;

TEST(Brand, DetectsChannelFromBuildInformation) {
    struct Case {
        const char* name;
        Brand::InfoDictionary info;
        Channel expected;
    };
    // A suffix on the release identifier counts as dev, so the comparison is exact, not a prefix
    // match. An unknown channel value is ignored rather than rejected.
    const Case cases[] = {
        {"explicit release wins over dev id",
         {{"KorvidChannel", "release"}, {"CFBundleIdentifier", "dev.pelmor.korvid-dev"}},
         Channel::release},
        {"explicit dev wins over release id",
         {{"KorvidChannel", "dev"}, {"CFBundleIdentifier", "dev.pelmor.korvid"}},
         Channel::dev},
        {"unknown channel value falls back to the id",
         {{"KorvidChannel", "beta"}, {"CFBundleIdentifier", "dev.pelmor.korvid"}},
         Channel::release},
        {"release id", {{"CFBundleIdentifier", "dev.pelmor.korvid"}}, Channel::release},
        {"other id", {{"CFBundleIdentifier", "dev.pelmor.korvid.helper"}}, Channel::dev},
        {"no id", {}, Channel::dev},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Brand::detectChannel(&c.info), c.expected) << c.name;
    EXPECT_EQ(Brand::detectChannel(nullptr), Channel::dev);
}

TEST(Brand, DirectoriesAndPrefixPerChannel) {
    Brand::UserPaths paths{"/home/dev", ""};
    EXPECT_EQ(Brand::configDir(Channel::release, paths), "/home/dev/.config/korvid");
    EXPECT_EQ(Brand::configDir(Channel::dev, paths), "/home/dev/.config/korvid-dev");
    EXPECT_EQ(Brand::stateDir(Channel::release, paths), "/home/dev/.korvid");
    EXPECT_EQ(Brand::stateDir(Channel::dev, paths), "/home/dev/.korvid-dev");
    EXPECT_EQ(Brand::defaultsPrefix(Channel::release), "korvid.");
    EXPECT_EQ(Brand::defaultsPrefix(Channel::dev), "korvid-dev.");
    EXPECT_EQ(Brand::displayName(Channel::dev), "Korvid Dev");

    // The XDG path moves only the config folder; the state folder stays under home.
    paths.xdgConfigHome = "/srv/conf";
    EXPECT_EQ(Brand::configDir(Channel::dev, paths), "/srv/conf/korvid-dev");
    EXPECT_EQ(Brand::stateDir(Channel::dev, paths), "/home/dev/.korvid-dev");
}

// HOME and XDG_CONFIG_HOME are restored before any expectation runs, so a failure cannot leak
// changed variables into later tests.
TEST(Brand, EnvironmentIgnoresRelativeConfigHome) {
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    const char* savedXdg = getenv("XDG_CONFIG_HOME");
    std::string savedXdgValue = savedXdg ? savedXdg : "";

    setenv("HOME", "/home/dev", 1);
    setenv("XDG_CONFIG_HOME", "conf", 1);
    auto relative = Brand::UserPaths::fromEnvironment();
    setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    auto absolute = Brand::UserPaths::fromEnvironment();

    setenv("HOME", savedHome.c_str(), 1);
    if (savedXdg)
        setenv("XDG_CONFIG_HOME", savedXdgValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");

    // The relative XDG value is dropped, so config falls back to home/.config.
    EXPECT_EQ(relative.home, "/home/dev");
    EXPECT_EQ(Brand::configDir(Channel::release, relative), "/home/dev/.config/korvid");
    EXPECT_EQ(Brand::configDir(Channel::release, absolute), "/srv/conf/korvid");
}

TEST(WorkingDirectory, Expand) {
    struct Case {
        const char* value;
        std::optional<std::string> expected;
    };
    // Leading and trailing spaces and tabs are trimmed. "~" and "~/..." expand against home, and
    // absolute paths pass through. Relative paths, "~user" forms, empty and blank values all give
    // nullopt.
    const Case cases[] = {
        {"~", "/home/dev"}, {"~/work", "/home/dev/work"}, {" \t~/work\t ", "/home/dev/work"},
        {" /tmp ", "/tmp"}, {"work", std::nullopt},       {"~ana/work", std::nullopt},
        {"", std::nullopt}, {"   ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkingDirectory::expand(c.value, "/home/dev"), c.expected) << c.value;
}

// Index 14 holds the version digit 4 and index 19 the variant digit (8, 9, A or B). Only uppercase
// hex is written. Every value must parse back to itself, and 100 draws must all differ.
TEST(Uuid, RandomIsVersion4AndRoundTrips) {
    std::set<Uuid> seen;
    for (int i = 0; i < 100; ++i) {
        Uuid id = Uuid::random();
        std::string text = id.toString();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(text), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    // parse accepts lowercase and toString writes uppercase.
    EXPECT_EQ(Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3")->toString(),
              "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
}

// Rejected in turn: empty text, missing hyphens, one digit short, a non-hex digit, a wrong
// separator, and braces.
TEST(Uuid, ParseRejectsMalformedText) {
    for (const char* bad : {"", "0A1B2C3D4E5F4A6B8C7D8E9FA0B1C2D3", "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D",
                            "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2DG", "0A1B2C3D_4E5F-4A6B-8C7D-8E9FA0B1C2D3",
                            "{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}
