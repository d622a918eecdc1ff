/*
 * Checks the configuration text format from both sides. parse must take well-formed values and
 * keep the default for anything malformed or out of range. render must rewrite only the GUI keys
 * (font family, font size, window padding) inside an existing text and leave every other byte
 * alone. keyAndComment, formatNumber and parseDecimal handle single lines and numbers, and each is
 * checked directly. save, load and resetGUIKeys run on real files in a temporary directory, with
 * captured log lines showing that failures are reported and the file is left as it was.
 */
#include "korvid/Model/Settings/KorvidConfig.h"

#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace korvid;
using korvid::test::readFile;
using korvid::test::TempDir;
using korvid::test::writeFile;

namespace {

// Starts from a default-constructed configuration and applies one edit, so each expected value in
// the tables spells out only how it differs from the defaults.
KorvidConfig with(const std::function<void(KorvidConfig&)>& change) {
    KorvidConfig config;
    change(config);
    return config;
}

} // namespace

namespace korvid {
// Lets googletest print a configuration field by field when an EXPECT_EQ fails; it must sit in
// namespace korvid so argument-dependent lookup finds it.
void PrintTo(const KorvidConfig& c, std::ostream* os) {
    *os << "{families:";
    for (const auto& f : c.fontFamilies)
        *os << " [" << f << "]";
    *os << ", size " << c.fontSize << ", padding " << c.windowPadding << ", resume " << c.claudeAutoResume
        << ", renderer " << c.renderer << ", cwd " << c.workingDirectory << "}";
}

} // namespace korvid

// An expected value of {} means every field stays at its default, so the line was rejected.
TEST(KorvidConfig, ParseTakesGoodValuesAndSkipsBadOnes) {
    struct Case {
        const char* text;
        KorvidConfig expected;
    };
    // Out-of-range font sizes are clamped, not dropped: 100 becomes 72, while 0, negatives, inf,
    // nan, hex, overflow and units are rejected. Padding accepts 0 and clamps 1e9 to 64. A later
    // bad line keeps the earlier good font size. An empty font-family line clears the list, so
    // only B survives. '#' starts a comment even inside quotes, which leaves "\"Fira" as the
    // value. Section headers, tabs, CR, commented lines, lines without '=', unknown keys and stray
    // bytes are all ignored.
    const Case cases[] = {
        {"font-size = 0", {}},
        {"font-size = 14.5", with([](auto& c) { c.fontSize = 14.5; })},
        {"font-size = 14pt", {}},
        {"font-size = inf", {}},
        {"font-size = nan", {}},
        {"font-size = 0x10", {}},
        {"font-size = 1e999", {}},
        {"font-size = -3", {}},
        {"font-size = ", {}},
        {"font-size = 1e", {}},
        {"font-size = +14", with([](auto& c) { c.fontSize = 14; })},
        {"font-size = 14.", with([](auto& c) { c.fontSize = 14; })},
        {"font-size = .5", with([](auto& c) { c.fontSize = 0.5; })},
        {"font-size = 1.6e1", with([](auto& c) { c.fontSize = 16; })},
        {"font-size = 100", with([](auto& c) { c.fontSize = 72; })},
        {"font-size = 15\nfont-size = 16", with([](auto& c) { c.fontSize = 16; })},
        {"font-size = 15\nfont-size = bad", with([](auto& c) { c.fontSize = 15; })},
        {"window-padding = 0", with([](auto& c) { c.windowPadding = 0; })},
        {"window-padding = -1", {}},
        {"window-padding = 1e9", with([](auto& c) { c.windowPadding = 64; })},
        {"font-family = \"JetBrains Mono\"\nfont-family = D2Coding", with([](auto& c) {
             c.fontFamilies = {"JetBrains Mono", "D2Coding"};
         })},
        {"font-family = A\nfont-family =\nfont-family = B", with([](auto& c) { c.fontFamilies = {"B"}; })},
        {"font-family = \"Fira # Code\"", with([](auto& c) { c.fontFamilies = {"\"Fira"}; })},
        {"font-family = \"", with([](auto& c) { c.fontFamilies = {"\""}; })},
        {"claude-auto-resume = true", with([](auto& c) { c.claudeAutoResume = true; })},
        {"claude-auto-resume = true\nclaude-auto-resume = yes", {}},
        {"renderer = gpu", {}},
        {"renderer = \"cpu\"", with([](auto& c) { c.renderer = "cpu"; })},
        {"working-directory = \"\"", {}},
        {"working-directory = ~/src # home", with([](auto& c) { c.workingDirectory = "~/src"; })},
        {"[window]\n\tfont-size\t=\t15\t\r\n# font-size = 20\nfont-size 21\n=\n",
         with([](auto& c) { c.fontSize = 15; })},
        {"unknown = 1\n\n\x01\xff=\xfe\n\xff", {}},
    };
    // Streaming c.text names the failing input in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(KorvidConfig::parse(c.text), c.expected) << c.text;
}

// The key is the trimmed text before '='. It is nullopt for comments, section headers, empty lines
// and lines with no '='. An empty key (" = 13") is "" rather than nullopt, so callers must check
// for it. The comment runs from '#' to the end, with trailing spaces trimmed.
TEST(KorvidConfig, KeyAndCommentOfALine) {
    struct Case {
        const char* line;
        std::optional<std::string_view> key;
        std::optional<std::string_view> comment;
    };
    const Case cases[] = {
        {"font-size = 13", "font-size", std::nullopt},
        {"  font-size=13   # big  ", "font-size", "# big"},
        {"# font-size = 13", std::nullopt, "# font-size = 13"},
        {"[font] # section", std::nullopt, "# section"},
        {"font-size 13", std::nullopt, std::nullopt},
        {" = 13", "", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto result = KorvidConfig::keyAndComment(c.line);
        EXPECT_EQ(result.key, c.key) << c.line;
        EXPECT_EQ(result.comment, c.comment) << c.line;
    }
}

// Each number must format to its shortest text that reads back to the identical double. Large
// values are written in full and tiny ones in exponent form with a two-digit exponent.
// parseDecimal accepts -0.5, so negative font sizes are rejected after parsing, not inside it.
TEST(KorvidConfig, NumbersAreWrittenShortAndReadBackTheSame) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{13, "13"},
                          {13.5, "13.5"},
                          {0.1, "0.1"},
                          {72, "72"},
                          {-0.5, "-0.5"},
                          {1e20, "100000000000000000000"},
                          {1.0 / 3, "0.3333333333333333"},
                          {1e-7, "1e-07"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KorvidConfig::formatNumber(c.value), c.text);
        EXPECT_EQ(KorvidConfig::parseDecimal(c.text), c.value) << c.text;
    }
}

// Each case also renders its own output again and parses it back. That proves a second save is a
// no-op and that the written font list and size survive a round trip.
TEST(KorvidConfig, RenderRewritesOnlyTheGuiKeys) {
    auto family = with([](auto& c) { c.fontFamilies = {"JetBrains Mono"}; });
    auto two = with([](auto& c) {
        c.fontFamilies = {"Iosevka", "D2Coding"};
        c.fontSize = 14.5;
        c.windowPadding = 0;
    });
    struct Case {
        const char* name;
        KorvidConfig config;
        const char* before;
        const char* after;
    };
    // GUI keys missing from the text are appended in the order family, size, padding, after
    // trailing blank lines are trimmed to one line end. Defaults 13 and 8 are written even when
    // absent, while an empty font list writes no family line. Duplicate keys collapse into the
    // first line, which keeps its comment, re-spaced to two spaces. Several families fill the
    // first family line's place, one quoted line each.
    const Case cases[] = {
        {"other keys only: GUI keys appended in order", family,
         "# my settings\nrenderer = cpu\n\n[extra]\nunknown-key = \"x\"\n\n\n",
         "# my settings\nrenderer = cpu\n\n[extra]\nunknown-key = \"x\"\n"
         "font-family = \"JetBrains Mono\"\nfont-size = 13\nwindow-padding = 8\n"},
        {"two font-size lines: the first in place with its comment",
         {},
         "font-size = 20   # big screens\nrenderer = cpu\nfont-size = 22\n",
         "font-size = 13  # big screens\nrenderer = cpu\nwindow-padding = 8\n"},
        {"empty font list removes every family line",
         {},
         "font-family = \"A\" # first\nfont-size = 13\nfont-family = B\nwindow-padding = 8\n",
         "font-size = 13\nwindow-padding = 8\n"},
        {"families replace the first family line, comment on the first", two,
         "window-padding = 3\nfont-family = Old # fonts\n# keep\nfont-family = Older\n",
         "window-padding = 0\nfont-family = \"Iosevka\"  # fonts\nfont-family = \"D2Coding\"\n# keep\n"
         "font-size = 14.5\n"},
        {"empty file", {}, "", "font-size = 13\nwindow-padding = 8\n"},
        {"odd lines kept byte for byte",
         {},
         "\tweird  =  spacing\t\r\n\xff\xfe binary\nno equals\n",
         "\tweird  =  spacing\t\r\n\xff\xfe binary\nno equals\nfont-size = 13\nwindow-padding = 8\n"},
    };
    // render is const and takes the old text, so the same configuration can be rendered twice to
    // check idempotence.
    for (const auto& c : cases) {
        std::string rendered = c.config.render(c.before);
        EXPECT_EQ(rendered, c.after) << c.name;
        EXPECT_EQ(c.config.render(rendered), rendered) << c.name << ": a second save changes nothing";
        auto reread = KorvidConfig::parse(rendered);
        EXPECT_EQ(reread.fontFamilies, c.config.fontFamilies) << c.name;
        EXPECT_EQ(reread.fontSize, c.config.fontSize) << c.name;
    }
}

// The path's two parent folders do not exist yet, so the first save must create them.
TEST(KorvidConfig, SaveWritesTheFileAndNeverOverwritesWhatItCannotRead) {
    TempDir dir;
    test::LogCapture log;
    auto file = dir / "conf" / "korvid" / "config.toml";
    auto config = with([](auto& c) { c.fontSize = 15; });

    ASSERT_TRUE(KorvidConfig::save(config, file)); // folder created
    EXPECT_EQ(readFile(file), "font-size = 15\nwindow-padding = 8\n");

    writeFile(file, "# mine\nrenderer = cpu\nfont-size = 9\n");
    ::chmod(file.c_str(), 0600);
    // Saving over an existing file keeps its other lines and its 0600 mode, and a successful save
    // logs nothing.
    ASSERT_TRUE(KorvidConfig::save(config, file));
    EXPECT_EQ(readFile(file), "# mine\nrenderer = cpu\nfont-size = 15\nwindow-padding = 8\n");
    struct stat info {};
    ::stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(KorvidConfig::load(file).renderer, "cpu");
    EXPECT_TRUE(log.lines().empty());

    // A file far too large to be a configuration is left alone.
    std::string huge(2 * 1024 * 1024, '#');
    writeFile(file, huge);
    // At 2 MiB the file is refused before any change, and load falls back to defaults rather than
    // reading it.
    EXPECT_FALSE(KorvidConfig::save(config, file));
    EXPECT_EQ(readFile(file).size(), huge.size());
    EXPECT_EQ(KorvidConfig::load(file), KorvidConfig::defaults());

    // So is a path that cannot be read as a file.
    std::filesystem::create_directories(dir / "dir.toml");
    EXPECT_FALSE(KorvidConfig::save(config, dir / "dir.toml"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "dir.toml"));

    auto lines = log.lines();
    // Three lines are expected, and the middle one is logged between the two failed saves; only
    // the failures' prefix is checked.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("config: 저장 실패 ")) << lines[0];
    EXPECT_TRUE(lines[2].starts_with("config: 저장 실패 ")) << lines[2];
    EXPECT_EQ(KorvidConfig::load(dir / "missing.toml"), KorvidConfig::defaults());
}

// A file that holds only GUI keys and blank lines is deleted outright. A mixed file keeps its
// other lines, with the blank lines left at the end dropped. A missing file returns false and is
// not created.
TEST(KorvidConfig, ResetRemovesGuiKeysAndDeletesAnEmptiedFile) {
    TempDir dir;
    auto onlyGui = dir / "a.toml";
    writeFile(onlyGui, "font-family = \"A\"\nfont-size = 20\n\nwindow-padding = 3 # p\n\n");
    EXPECT_TRUE(KorvidConfig::resetGUIKeys(onlyGui));
    EXPECT_FALSE(std::filesystem::exists(onlyGui));

    auto mixed = dir / "b.toml";
    writeFile(mixed, "# keep me\nfont-size = 20\nrenderer = cpu\n\nfont-family = X\n\n");
    EXPECT_TRUE(KorvidConfig::resetGUIKeys(mixed));
    EXPECT_EQ(readFile(mixed), "# keep me\nrenderer = cpu\n");

    EXPECT_FALSE(KorvidConfig::resetGUIKeys(dir / "missing.toml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.toml"));
}
