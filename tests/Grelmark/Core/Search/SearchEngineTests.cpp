// Finding text in the buffer: literal and regular-expression terms, case and
// whole-word options, matches over soft wraps, stepping with wrap-around, the
// match summary, and the failures a user must be told about.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include "Grelmark/Core/Search/SearchService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace grelmark;
using grelmark::testing::TestTerminal;

namespace {

SearchOptions regex(bool caseSensitive = false) {
    return {caseSensitive, true, false};
}
constexpr SearchOptions caseSensitive{true, false, false};
constexpr SearchOptions wholeWord{false, false, true};

std::string readRecording(const std::string& name) {
    std::ifstream in(std::string(KORVID_SOURCE_DIR) + "/tests/data/recordings/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct FindCase {
    const char* name;
    std::string screen; // fed to a 10 x 6 terminal
    std::string term;
    SearchOptions options;
    std::optional<SearchResult> found;
};

class FindFromTop : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindFromTop, Find) {
    const FindCase& c = GetParam();
    TestTerminal t(10, 6, 20);
    t.feed(c.screen);
    SearchEngine engine(t.terminal);
    EXPECT_EQ(engine.find(c.term, 0, 0, c.options), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindFromTop,
    ::testing::Values(
        FindCase{"CaseInsensitive", "xx abc", "ABC", {}, SearchResult{"ABC", 3, 0, 3}},
        FindCase{"CaseSensitive", "xx abc", "ABC", caseSensitive, std::nullopt},
        FindCase{"NonAsciiFolding", "straße ÄÖ", "äö", {}, SearchResult{"äö", 7, 0, 2}},
        // Over a soft wrap: starts at column 8 of row 0, covers 4 cells.
        FindCase{"AcrossASoftWrap", "01234567abcdef", "abcd", {}, SearchResult{"abcd", 8, 0, 4}},
        FindCase{"NotAcrossAHardBreak", "01234567ab\r\ncd", "abcd", {}, std::nullopt},
        // A wide character is one character and two cells.
        FindCase{"WideCharacters", "a漢字b", "字b", {}, SearchResult{"字b", 3, 0, 3}},
        FindCase{"WidePaddingAtTheWrap", "012345678漢字", "8漢", {}, SearchResult{"8漢", 8, 0, 4}},
        FindCase{"WholeWordSkipsARejectedOne", "foo_bar foo", "foo", wholeWord, SearchResult{"foo", 8, 0, 3}},
        FindCase{"WholeWordHyphen", "foo-bar", "foo", wholeWord, SearchResult{"foo", 0, 0, 3}},
        FindCase{"WholeWordParentheses", "x (foo)", "foo", wholeWord, SearchResult{"foo", 3, 0, 3}},
        FindCase{"WholeWordNone", "foo_x xfoo", "foo", wholeWord, std::nullopt},
        FindCase{"RegexMatchedText", "id=42 ok", "[0-9]+", regex(), SearchResult{"42", 3, 0, 2}},
        FindCase{"RegexCaseInsensitive", "ERROR 1", "error \\d", regex(), SearchResult{"ERROR 1", 0, 0, 7}},
        // A pattern that matches empty first steps past the empty match.
        FindCase{"RegexEmptyMatchStepsOn", "bbb aaa", "a*", regex(), SearchResult{"aaa", 4, 0, 3}},
        FindCase{"RegexLineAnchors", "ab\r\nab", "^ab$", regex(), SearchResult{"ab", 0, 0, 2}},
        // Lines of plain ASCII are checked on their cells first: the rarest
        // character of the term on another row, blank cells, more
        // occurrences of it than are kept, letters that fold onto ASCII.
        FindCase{"RareCharacterOnTheNextRow", "01234567abcdqq", "bcdq", {}, SearchResult{"bcdq", 9, 0, 4}},
        FindCase{"BlankCellsAreSpaces", "a\x1b[3Cb", "a   b", {}, SearchResult{"a   b", 0, 0, 5}},
        FindCase{"OnlySpaces", "ab\x1b[2Ccd", "  ", {}, SearchResult{"  ", 2, 0, 2}},
        FindCase{
            "ManyOccurrencesOfTheRarest", std::string(20, 'q') + "z", "qz", {}, SearchResult{"qz", 9, 1, 2}},
        FindCase{"KelvinSignFoldsOntoK", "x \u212a", "k", {}, SearchResult{"k", 2, 0, 1}},
        FindCase{"NonAsciiTermInAsciiLine", "abc", "\u00e9", {}, std::nullopt},
        FindCase{"CaseSensitiveUpperCase", "info INFO", "FO", caseSensitive, SearchResult{"FO", 7, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Search, StepsWithWrapAroundBothWays) {
    TestTerminal t(20, 5, 20);
    t.feed("one x\r\ntwo x\r\nthree x");
    SearchService search(t.terminal);
    auto first = search.findNext("x");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->row, 0);
    EXPECT_EQ(search.findNext("x")->row, 1);
    EXPECT_EQ(search.findNext("x")->row, 2);
    EXPECT_EQ(search.findNext("x")->row, 0) << "wraps to the top";
    EXPECT_EQ(search.findPrevious("x")->row, 2) << "wraps to the bottom";
    EXPECT_EQ(search.findPrevious("x")->row, 1);
    // One more letter: the match where the selection is still matches.
    search.lastSelection = SearchSelection{{0, 1}, {1, 1}};
    search.findNext("t");
    EXPECT_EQ(search.findNext("tw")->row, 1);
    EXPECT_EQ(search.findPrevious("two")->row, 1);
}

TEST(Search, SummaryCountsAndPlacesTheCurrentMatch) {
    TestTerminal t(20, 5, 20);
    t.feed("a a a\r\na a");
    SearchService search(t.terminal);
    EXPECT_EQ(search.summary("a", {}, 100), (SearchMatchSummary{0, 5}));
    search.findNext("a");
    search.findNext("a");
    EXPECT_EQ(search.summary("a", {}, 100), (SearchMatchSummary{2, 5}));
    EXPECT_EQ(search.summary("a", {}, 3), (SearchMatchSummary{2, 3}));
    EXPECT_TRUE(search.findAll("aa", {}, 10).empty());
    t.feed("\r\naaaa");
    const auto pairs = search.findAll("aa", {}, 10);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].col, 0);
    EXPECT_EQ(pairs[1].col, 2);
    // An empty term forgets the stepping state.
    EXPECT_FALSE(search.findNext(""));
    EXPECT_FALSE(search.state().cachedSearchTerm);
    EXPECT_FALSE(search.lastResult);
}

TEST(Search, FailuresAreReported) {
    TestTerminal t(40, 5, 20);
    SearchService search(t.terminal);
    t.feed("text");
    EXPECT_FALSE(search.findNext("(unclosed", regex()));
    EXPECT_EQ(search.status(), SearchStatus::invalidPattern);
    EXPECT_NE(search.errorMessage().find("U_REGEX"), std::string::npos);
    EXPECT_FALSE(search.findNext("nothing"));
    EXPECT_EQ(search.status(), SearchStatus::notFound);

    // Nested repetition that fails at the very end of every row: the search
    // stops at its time limit and says so.
    for (int i = 0; i < 4; ++i)
        t.feed("\r\n" + std::string(36, 'a') + "!");
    EXPECT_FALSE(search.findNext("(a+)+$", regex()));
    EXPECT_EQ(search.status(), SearchStatus::timedOut);
}

TEST(Search, TextKeptFromAnEarlierSearchIsNotStale) {
    TestTerminal t(20, 5, 20);
    t.feed("alpha");
    SearchService search(t.terminal);
    EXPECT_TRUE(search.findNext("alpha"));
    t.feed("\r\x1b[2Kbeta");
    EXPECT_FALSE(search.findNext("alpha"));
    EXPECT_TRUE(search.findNext("beta"));
    // Rows dropped off the top of a full scrollback move every row up.
    for (int i = 0; i < 40; ++i)
        t.feed("\r\nrow " + std::to_string(i));
    search.lastSelection.reset();
    EXPECT_EQ(search.findNext("row 30")->row, t.terminal.activeBuffer().lines().count() - 1 - 9);
    t.terminal.resize(12, 5);
    search.lastSelection.reset();
    EXPECT_EQ(search.findNext("row 39")->row, t.terminal.activeBuffer().lines().count() - 1);
}

TEST(Search, RecordedScreensAndScrollback) {
    TestTerminal t(80, 24, 1000);
    t.feed(readRecording("unicode_mix.vt"));
    SearchService search(t.terminal);
    const int top = t.terminal.getTopVisibleRow();
    // Six copies of the CJK text run over the wrap of row 4; the fourth
    // starts on row 5 after the edge's padding cell.
    const auto all = search.findAll("中文字符宽度测试", {}, 10);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[2], (SearchResult{"中文字符宽度测试", 63, top + 4, 16}));
    EXPECT_EQ(all[3], (SearchResult{"中文字符宽度测试", 0, top + 5, 16}));
    EXPECT_EQ(search.findAll("xyzabc", {}, 10).size(), 6u);

    t.feed(readRecording("ls.vt"));
    for (int i = 0; i < 30; ++i)
        t.feed("\r\n");
    const auto zone = search.findNext("iso3166.tab", wholeWord);
    ASSERT_TRUE(zone);
    EXPECT_LT(zone->row, t.terminal.getTopVisibleRow()) << "found in the scrollback";
}

TEST(Search, TheFindStringLivesInMemory) {
    FindString::clear();
    EXPECT_FALSE(FindString::get());
    FindString::set("needle");
    EXPECT_EQ(FindString::get(), "needle");
    FindString::clear();
}

} // namespace
