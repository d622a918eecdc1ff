/*
 * Checks how ShellEnvironment builds a shell's environment and picks its start folder. The helper
 * `with` swaps the real locale probe for one the test controls, and `has` and `countKey` inspect
 * the resulting KEY=VALUE list. The first test checks LANG selection, the forced terminal and
 * colour entries, which variables and malformed entries are dropped, and the real locale probe.
 * The second test checks that the start folder falls back from a remembered folder to a configured
 * one and then to home, using only folders that exist.
 */
#include "korvid/Model/Workspace/ShellEnvironment.h"

#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvid {
namespace {

// The stub probe reports only ShellEnvironment::preferredLocale as installed, and only when
// hasKorean is true, so the LANG outcome does not depend on the machine's installed locales.
std::vector<std::string> with(const std::vector<std::string>& inherited, bool hasKorean) {
    return ShellEnvironment::build(inherited, [hasKorean](std::string_view name) {
        return hasKorean && name == ShellEnvironment::preferredLocale;
    });
}

bool has(const std::vector<std::string>& env, const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
}

// Matching the prefix `key=` counts only exact keys, so counting "TERM" does not also count an
// entry such as "TERMINFO=...".
std::size_t countKey(const std::vector<std::string>& env, const std::string& key) {
    return std::size_t(std::count_if(env.begin(), env.end(),
                                     [&](const std::string& e) { return e.starts_with(key + "="); }));
}

TEST(ShellEnvironment, LanguageTerminalAndTheSwitchesNotPassedOn) {
    struct Case {
        std::vector<std::string> inherited;
        bool hasKorean;
        std::string lang;
    };
    const Case cases[] = {
        {{"LANG=de_DE.UTF-8"}, true, "LANG=de_DE.UTF-8"}, // kept
        {{}, true, "LANG=ko_KR.UTF-8"},                   // the preferred locale, which exists
        {{}, false, "LANG=C.UTF-8"},                      // not installed: never a broken locale
        {{"LANG="}, false, "LANG=C.UTF-8"},               // empty counts as unset
    };
    for (const auto& c : cases) {
        auto env = with(c.inherited, c.hasKorean);
        EXPECT_TRUE(has(env, c.lang)) << c.lang;
        // Each case must leave exactly one LANG entry, so a kept or filled-in value never sits
        // beside a second LANG.
        EXPECT_EQ(countKey(env, "LANG"), 1u);
    }
    // "broken" has no '=' and is expected to be dropped; TERM=dumb and COLORTERM=no are expected
    // to be overridden rather than kept.
    auto env = with({"TERM=dumb", "COLORTERM=no", "HOME=/home/dev", "KORVID_PTY_TRACE=/x",
                     "KORVID_IME_TRACE=/y", "COLUMNS=80", "LINES=24", "PATH=/usr/bin", "broken"},
                    false);
    EXPECT_TRUE(has(env, "TERM=xterm-256color"));
    EXPECT_TRUE(has(env, "COLORTERM=truecolor"));
    EXPECT_TRUE(has(env, "HOME=/home/dev"));
    EXPECT_TRUE(has(env, "PATH=/usr/bin"));
    for (const char* gone : {"KORVID_PTY_TRACE", "KORVID_IME_TRACE", "COLUMNS", "LINES"})
        EXPECT_EQ(countKey(env, gone), 0u) << gone;
    // A single TERM entry shows the inherited TERM=dumb is replaced, not duplicated alongside
    // xterm-256color.
    EXPECT_EQ(countKey(env, "TERM"), 1u);
    EXPECT_FALSE(has(env, "broken"));
    // These two calls use the real system probe: "C" is expected to exist everywhere, while a
    // made-up name must not.
    EXPECT_TRUE(ShellEnvironment::systemHasLocale("C"));
    EXPECT_FALSE(ShellEnvironment::systemHasLocale("xx_NOWHERE.UTF-8"));
}

TEST(ShellEnvironment, StartFolderFallsBackToWhatExists) {
    test::TempDir home;
    std::filesystem::create_directories(home / "src");
    const auto h = home.path().string();
    // The arguments are a remembered folder, a configured folder that may start with "~", and the
    // home path; a remembered folder that exists wins.
    EXPECT_EQ(ShellEnvironment::startDirectory((home / "src").string(), "~", h), (home / "src").string());
    // The remembered folder does not exist, so the configured "~/src" is expanded against home and
    // used because it exists.
    EXPECT_EQ(ShellEnvironment::startDirectory((home / "gone").string(), "~/src", h),
              (home / "src").string());
    EXPECT_EQ(ShellEnvironment::startDirectory(std::nullopt, "~", h), h);
    EXPECT_EQ(ShellEnvironment::startDirectory(std::nullopt, "src", h), h); // relative: ignored
    // A configured absolute path that does not exist also falls back to home.
    EXPECT_EQ(ShellEnvironment::startDirectory(std::nullopt, "/no/such/folder", h), h);
}

} // namespace
} // namespace korvid
