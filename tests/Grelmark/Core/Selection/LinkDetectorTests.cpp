// Links under the pointer: OSC 8 links from `ls --hyperlink`, URLs a real
// program printed (wrapped by the terminal, or broken by `fold`), the
// implicit pattern's edges, and what opening each kind of link does.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include "Grelmark/Core/Selection/LinkDetector.h"
#include "Grelmark/Core/Selection/LinkOpenPolicy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace grelmark;
using grelmark::testing::TestTerminal;
using Range = LinkMatch::RowRange;

namespace {

std::string readRecording(const std::string& name) {
    std::ifstream in(std::string(KORVID_SOURCE_DIR) + "/tests/data/recordings/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The URL is 103 characters long. The wrapped copy fills columns 9 to 79 of row 4 and 32 cells of
// row 5 (71 + 32), and the folded copy takes 73 + 30.
const std::string url =
    "https://example.org/releases/2026/notes/terminal-links-that-wrap-over-the-right-edge/index.html?tab=all";

// links is declared after t, so the terminal exists before the detector is built on it. The
// terminal has 24 rows, 100 rows of scrollback and the given width.
struct Screen {
    TestTerminal t;
    LinkDetector links{t.terminal};
    explicit Screen(const std::string& bytes, int cols = 80) : t(cols, 24, 100) { t.feed(bytes); }
};

TEST(Links, LsHyperlinksAreExplicitLinks) {
    Screen s(readRecording("links.vt"));
    auto act = s.links.linkAt({1, 0});
    ASSERT_TRUE(act);
    EXPECT_TRUE(act->isExplicit);
    // ls names the file a symbolic link points at.
    EXPECT_EQ(act->text, "file://vm/usr/share/zoneinfo/Australia/Sydney");
    // A RowRange reads row, first column and end column one past the last, so {0, 0, 3} is columns
    // 0 to 2 of row 0.
    EXPECT_EQ(act->rowRanges, (std::vector<Range>{{0, 0, 3}}));
    EXPECT_FALSE(s.links.linkAt({3, 0})) << "the @ ls adds is not part of the link";
    // explicitOnly still finds this OSC 8 link, and start 35 and end 40 are its columns on row 3.
    auto perth = s.links.linkAt({39, 3}, LinkLookupMode::explicitOnly);
    ASSERT_TRUE(perth);
    EXPECT_EQ(perth->text, "file://vm/usr/share/zoneinfo/Australia/Perth");
    EXPECT_EQ(perth->start, 35);
    EXPECT_EQ(perth->end, 40);
}

TEST(Links, AUrlTheTerminalWrappedIsOneLink) {
    Screen s(readRecording("links.vt"));
    // One point on each row of the wrap must give the same link.
    for (Position at : {Position{20, 4}, Position{3, 5}}) {
        auto link = s.links.linkAt(at);
        ASSERT_TRUE(link) << at.col << "," << at.row;
        EXPECT_FALSE(link->isExplicit);
        EXPECT_EQ(link->text, url) << "the comma after it stays outside";
        EXPECT_EQ(link->rowRanges, (std::vector<Range>{{4, 9, 80}, {5, 0, 32}}));
    }
    EXPECT_FALSE(s.links.linkAt({36, 5})) << "'see above' is no link";
}

TEST(Links, AUrlFoldBrokeAtTheRightEdgeIsJoined) {
    Screen s(readRecording("links.vt"));
    // The text that runs to the right edge of row 6 is joined with row 7 even though fold ended
    // the row with its own line break.
    auto link = s.links.linkAt({5, 7});
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text, url);
    EXPECT_EQ(link->rowRanges, (std::vector<Range>{{6, 7, 80}, {7, 0, 30}}));
    // start and end describe only row 7, the row asked about.
    EXPECT_EQ(link->start, 0);
    EXPECT_EQ(link->end, 30);
}

struct ImplicitCase {
    const char* name;
    std::string line;
    int col;
    std::string link; // empty: none
};

class ImplicitLinks : public ::testing::TestWithParam<ImplicitCase> {};

TEST_P(ImplicitLinks, Find) {
    const ImplicitCase& c = GetParam();
    Screen s(c.line);
    // A missing link compares as the empty string, which matches the cases that expect none.
    auto found = s.links.linkAt({c.col, 0});
    EXPECT_EQ(found ? found->text : "", c.link);
}

// A trailing comma or full stop is left out while an inner comma stays, and "a/b" alone is not
// matched while "src/main.c" is. In WideCharactersBefore the two wide characters and a space take
// five cells, so the link starts at column 5 and column 9 is inside it.
INSTANTIATE_TEST_SUITE_P(
    Pattern, ImplicitLinks,
    ::testing::Values(
        ImplicitCase{"SentenceEnd", "read https://example.com/a,b. then", 10, "https://example.com/a,b"},
        ImplicitCase{"TrailingComma", "at https://example.com/x, and", 5, "https://example.com/x"},
        ImplicitCase{"HomePath", "cd ~/src/main.c now", 5, "~/src/main.c"},
        ImplicitCase{"VariablePath", "ls $HOME/x", 5, "$HOME/x"},
        ImplicitCase{"BareRelativeIsNoLink", "a/b alone", 0, ""},
        ImplicitCase{"RelativeWithDot", "edit src/main.c ok", 7, "src/main.c"},
        ImplicitCase{"Mail", "write to mailto:someone@example.com", 12, "mailto:someone@example.com"},
        ImplicitCase{"Ipv6Host", "http://[::1]:8080/x", 3, "http://[::1]:8080/x"},
        ImplicitCase{"OutsideTheText", "https://example.com", 40, ""},
        ImplicitCase{"WideCharactersBefore", "漢字 https://例え.jp/パス ok", 9, "https://例え.jp/パス"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Links, ChangedRowsAreNotServedFromTheCache) {
    Screen s("https://one.example/x");
    ASSERT_EQ(s.links.linkAt({3, 0})->text, "https://one.example/x");
    // \r returns to column 0 and ESC [2K erases the row, so the same cell now holds different text
    // and a cached answer would still give the first URL.
    s.t.feed("\r\x1b[2Kftp://two.example/y");
    auto link = s.links.linkAt({3, 0});
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text, "ftp://two.example/y");
}

TEST(Links, AHostileTargetBehindHarmlessTextIsAskedAbout) {
    // The OSC 8 target differs from the visible text, and text reports the target, not what is
    // shown.
    Screen s("\x1b]8;;javascript:alert(1)\x07https://bank.example\x1b]8;;\x07");
    auto link = s.links.linkAt({4, 0});
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isExplicit);
    EXPECT_EQ(link->text, "javascript:alert(1)");
    // With an empty context this scheme leads to asking, and the question displays the real
    // target.
    const auto decision = decideLinkOpen(link->text, {});
    EXPECT_EQ(decision.action, LinkOpenAction::ask);
    EXPECT_EQ(decision.display, "javascript:alert(1)");
}

TEST(Links, ACatastrophicTextStopsAtTheTimeLimit) {
    // Nested repetition over a run that can never end the link: without a
    // limit the pattern tries every way to split the dots.
    Screen s("see https://x" + std::string(60, '.') + " then https://ok.example/");
    // Neither URL is returned at column 6, and the detector reports that its search hit the time
    // limit.
    EXPECT_FALSE(s.links.linkAt({6, 0}));
    EXPECT_TRUE(s.links.lastSearchTimedOut());
}

struct OpenCase {
    const char* name;
    std::string link;
    LinkOpenAction action;
    std::string path;
};

class LinkOpening : public ::testing::TestWithParam<OpenCase> {};

TEST_P(LinkOpening, Decide) {
    const OpenCase& c = GetParam();
    LinkOpenContext context;
    context.hostName = "vm";
    context.homeDirectory = "/home/dev";
    context.workingDirectory = "/home/dev/project";
    // The probe classifies by path shape: a path under /usr/bin/ is executable, one ending in
    // /missing is absent, one with a trailing slash is a directory, and anything else is a regular
    // file.
    context.probe = [](const std::string& path) {
        using Kind = LinkOpenContext::FileKind;
        if (path.starts_with("/usr/bin/")) return Kind::executable;
        if (path.ends_with("/missing")) return Kind::missing;
        if (path.ends_with("/")) return Kind::directory;
        return Kind::regular;
    };
    const LinkOpenDecision decision = decideLinkOpen(c.link, context);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.path, c.path);
    // target echoes the link given in every case, whatever the action.
    EXPECT_EQ(decision.target, c.link);
}

using A = LinkOpenAction;
// Host vm matches hostName, so a local file opens with its decoded path, while another host asks.
// "%2e%2e" decodes to "..", so "/etc/../x/../passwd" collapses to "/passwd". "./build/" resolves
// against workingDirectory and loses its trailing slash. Executables and missing files ask but
// keep the path.
INSTANTIATE_TEST_SUITE_P(
    Policy, LinkOpening,
    ::testing::Values(OpenCase{"Https", "https://example.com/a?b=c", A::open, ""},
                      OpenCase{"HttpUpperCase", "HTTP://example.com", A::open, ""},
                      OpenCase{"Mailto", "mailto:a@example.com", A::open, ""},
                      OpenCase{"HttpWithoutHost", "http:///etc/passwd", A::ask, ""},
                      // Characters that hide or turn text around are shown in a question first.
                      OpenCase{"HttpsZeroWidth", "https://exa\u200Bmple.com/", A::ask, ""},
                      OpenCase{"HttpsRightToLeft", "https://example.com/\u202Egpj.exe", A::ask, ""},
                      OpenCase{"MailtoZeroWidth", "mailto:a\u200D@example.com", A::ask, ""},
                      OpenCase{"HttpsNotUtf8", "https://example.com/\xff", A::ask, ""},
                      OpenCase{"Javascript", "javascript:alert(1)", A::ask, ""},
                      OpenCase{"CustomScheme", "vscode://file/x", A::ask, ""},
                      OpenCase{"Ssh", "ssh://host", A::ask, ""},
                      OpenCase{"LocalFile", "file://vm/etc/hosts", A::openInViewer, "/etc/hosts"},
                      OpenCase{"LocalhostFile", "file://localhost/etc/a%20b", A::openInViewer, "/etc/a b"},
                      OpenCase{"NoAuthority", "file:/etc/hosts#frag", A::openInViewer, "/etc/hosts"},
                      OpenCase{"DotsCollapse", "file:///etc/%2e%2e/x/../passwd", A::openInViewer, "/passwd"},
                      OpenCase{"Executable", "file://vm/usr/bin/rm", A::ask, "/usr/bin/rm"},
                      OpenCase{"OtherHost", "file://elsewhere/etc/hosts", A::ask, ""},
                      OpenCase{"EncodedNul", "file:///etc/x%00y", A::ask, ""},
                      OpenCase{"HomePath", "~/src/main.c", A::openInViewer, "/home/dev/src/main.c"},
                      OpenCase{"RelativePath", "./build/", A::openInViewer, "/home/dev/project/build"},
                      OpenCase{"MissingFile", "/srv/missing", A::ask, "/srv/missing"},
                      OpenCase{"Variable", "$HOME/x", A::ask, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Links, TheQuestionShowsInvisibleCharacters) {
    const auto decision = decideLinkOpen("https://a.example/\x1b[8mhidden\u202e", {});
    EXPECT_EQ(decision.action, LinkOpenAction::ask);
    EXPECT_EQ(decision.display, "https://a.example/\\u{1B}[8mhidden\\u{202E}");
}

} // namespace
