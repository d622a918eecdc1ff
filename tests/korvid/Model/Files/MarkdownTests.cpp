/*
 * Tests the markdown viewer and the code colouring it shares. MarkdownDocument::render turns
 * markdown into HTML with raw HTML and script-style link targets stripped. It also lifts code
 * blocks out so their colouring can be supplied later through html(), and offers a shorter first
 * part for long documents. MarkdownLinks::classify decides what a clicked link may do, and
 * HighlightTheme::parse reads colours from a highlight stylesheet. HighlightedText::fromMarkup
 * turns highlighter span markup into plain text plus styled runs, which can be rendered back to
 * HTML or split per line with UTF-16 offsets.
 */
#include "korvid/Model/Files/HighlightMarkup.h"
#include "korvid/Model/Files/MarkdownDocument.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

// True when part occurs anywhere in s, so the HTML checks look for fragments rather than whole
// documents.
bool contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

TEST(MarkdownDocument, RendersTheGitHubExtensions) {
    auto document =
        MarkdownDocument::render("# Title\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] todo\n\n"
                                 "~~gone~~ see www.example.com\n");
    auto html = document.html();
    EXPECT_TRUE(contains(html, "<h1>Title</h1>"));
    EXPECT_TRUE(contains(html, "<td>1</td>"));
    // Task list items become checked and empty ballot-box character references, and the last check
    // shows no <input> checkbox is emitted.
    EXPECT_TRUE(contains(html, "&#x2611; done"));
    EXPECT_TRUE(contains(html, "&#x2610; todo"));
    EXPECT_TRUE(contains(html, "<del>gone</del>"));
    EXPECT_TRUE(contains(html, "<a href=\"http://www.example.com\">"));
    EXPECT_FALSE(contains(html, "<input"));
}

TEST(MarkdownDocument, HostileMarkdownIsInert) {
    auto html =
        MarkdownDocument::render("<script>alert(1)</script>\n\n<img src=http://evil.example/x.png>\n\n"
                                 "[click](javascript:alert(1)) [v](vbscript:x) "
                                 "![remote](https://evil.example/t.png) ![local](pic.png) "
                                 "<iframe src=x></iframe> <b onclick=x>b</b>\n\n"
                                 "```\n<script>code</script>\n```\n")
            .html();
    // Raw script and iframe tags, event attributes, remote image sources and javascript: or
    // vbscript: targets must all be gone from the output, whether they were dropped or escaped.
    EXPECT_FALSE(contains(html, "<script")) << html;
    EXPECT_FALSE(contains(html, "<iframe")) << html;
    EXPECT_FALSE(contains(html, "onclick")) << html;
    EXPECT_FALSE(contains(html, "<img src=\"http")) << html;
    EXPECT_FALSE(contains(html, "javascript:")) << html;
    EXPECT_FALSE(contains(html, "vbscript:")) << html;
    // A remote picture becomes a link; a local one stays a picture.
    EXPECT_TRUE(contains(html, "<a href=\"https://evil.example/t.png\">remote</a>")) << html;
    // A relative image keeps its source and carries its alt text as an attribute.
    EXPECT_TRUE(contains(html, "<img src=\"pic.png\" alt=\"local\" />")) << html;
    // Tags inside a fenced block come out escaped, so code can hold markup without it taking
    // effect.
    EXPECT_TRUE(contains(html, "&lt;script&gt;code&lt;/script&gt;")) << "code is text";
}

TEST(MarkdownDocument, CodeBlocksAreCutOutAndPutBack) {
    auto document = MarkdownDocument::render("text\n\n```cpp {.x}\nint x;\n```\n\n    indented\n\n"
                                             "- item\n\n  ~~~python\n  y = 1\n  ~~~\n");
    // Three blocks are found in document order. The first is a fenced block whose info string is
    // cut to its first word ("cpp {.x}" gives "cpp"). The second is an indented block with no
    // language. The third is a tilde fence inside a list item.
    ASSERT_EQ(document.codeBlocks().size(), 3u);
    EXPECT_EQ(document.codeBlocks()[0].language, "cpp");
    EXPECT_EQ(document.codeBlocks()[0].code, "int x;\n");
    EXPECT_EQ(document.codeBlocks()[1].language, "");
    EXPECT_EQ(document.codeBlocks()[2].language, "python");
    // With no argument, each block is put back as escaped plain code inside a pre of class code.
    auto plain = document.html();
    EXPECT_TRUE(contains(plain, "<pre class=\"code\">int x;\n</pre>"));
    // html takes ready markup per block, by index. Only block 0 gets markup here, so the later
    // blocks, such as the python one, fall back to their plain text with the list indentation
    // removed.
    auto coloured = document.html({"<span style=\"color:#ff0000\">int</span> x;\n"});
    EXPECT_TRUE(
        contains(coloured, "<pre class=\"code\"><span style=\"color:#ff0000\">int</span> x;\n</pre>"));
    EXPECT_TRUE(contains(coloured, "<pre class=\"code\">y = 1\n</pre>"));
    // Text that looks like our own placeholder stays text.
    auto sneaky = MarkdownDocument::render("<!--korvid-code-->\n\nx <!--korvid-code--> y\n");
    // A comment in the source that matches the placeholder's text yields no code block and no pre,
    // so only placeholders the renderer made itself are swapped.
    EXPECT_TRUE(sneaky.codeBlocks().empty());
    EXPECT_FALSE(contains(sneaky.html(), "<pre"));
}

TEST(MarkdownDocument, ALongDocumentHasAFirstPartThatEndsBetweenBlocks) {
    // A short document has no separate first part.
    EXPECT_FALSE(MarkdownDocument::render("# Short\n\ntext\n").headHtml());

    std::string text;
    // Appends sections, each holding a heading, a table, a fenced block and a list item with a
    // second paragraph, until the text is at least three times headBytes. The first part must
    // therefore be cut somewhere inside.
    for (int i = 0; text.size() < 3 * MarkdownDocument::headBytes; ++i)
        text += "## Part " + std::to_string(i) +
                "\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint x = " + std::to_string(i) +
                ";\n```\n\n- item\n\n  more of the item\n\n";
    auto document = MarkdownDocument::render(text);
    auto head = document.headHtml();
    ASSERT_TRUE(head);
    auto whole = document.html();
    EXPECT_TRUE(whole.starts_with(*head));
    // The head is a prefix of the full HTML, longer than half of headBytes and shorter than half
    // the whole, so the cut lands near headBytes rather than at either end.
    EXPECT_GT(head->size(), MarkdownDocument::headBytes / 2);
    EXPECT_LT(head->size(), whole.size() / 2);
    // Nothing is left open: the cut falls after a whole top-level block.
    EXPECT_TRUE(head->ends_with("</ul>\n")) << head->substr(head->size() - 40);
    // Counts occurrences of what, moving one byte past each hit so that overlapping matches are
    // counted too.
    auto count = [](const std::string& s, std::string_view what) {
        std::size_t n = 0;
        for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    };
    // Equal open and close counts show the cut left no table or pre half written.
    EXPECT_EQ(count(*head, "<table"), count(*head, "</table>"));
    EXPECT_EQ(count(*head, "<pre"), count(*head, "</pre>"));
}

TEST(MarkdownLinks, OnlyWebMailAndLocalTargetsOpen) {
    using T = MarkdownLinks::Target;
    struct Row {
        const char* url;
        T target;
    };
    // Scheme matching ignores case, so HTTP counts as web. Absolute paths, relative paths and
    // file: URLs are local files, and a bare fragment is an anchor. javascript:, data:, a
    // protocol-relative // address and an empty string are refused.
    for (const auto& row : std::vector<Row>{{"https://a.example/x", T::web},
                                            {"HTTP://a.example", T::web},
                                            {"mailto:someone@example.com", T::mail},
                                            {"docs/guide.md", T::localFile},
                                            {"/etc/hosts", T::localFile},
                                            {"file:///etc/hosts", T::localFile},
                                            {"#section", T::anchor},
                                            {"javascript:alert(1)", T::refused},
                                            {"data:text/html,x", T::refused},
                                            {"//evil.example/x", T::refused},
                                            {"", T::refused}})
        EXPECT_EQ(MarkdownLinks::classify(row.url), row.target) << row.url;
}

TEST(HighlightMarkup, ThemeAndSpansBecomeStyledRuns) {
    // The stylesheet mixes a comment, a rule for pre code.hljs, a group selector and a compound
    // selector. Foreground and background come from the plain .hljs rule.
    auto theme = HighlightTheme::parse(
        "/* {comment} */pre code.hljs{padding:1em}.hljs{color:#abb2bf;background:#282c34}"
        ".hljs-comment,.hljs-quote{color:#5c6370;font-style:italic}"
        ".hljs-keyword{color:#c678dd}.hljs-title.class_{color:#e6c07b}"
        ".hljs-title{color:#61aeee}.hljs-strong{font-weight:700}.hljs-x{color:#fff}");
    EXPECT_EQ(theme.foreground(), 0xabb2bfu);
    EXPECT_EQ(theme.background(), 0x282c34u);
    // A class list matches its compound rule when one exists: "hljs-title class_" takes
    // .hljs-title.class_. "hljs-title function_" has no compound rule and falls back to
    // .hljs-title. A short #fff colour expands to 0xffffff.
    EXPECT_EQ(theme.style("hljs-title class_").color, 0xe6c07bu);
    EXPECT_EQ(theme.style("hljs-title function_").color, 0x61aeeeu);
    EXPECT_EQ(theme.style("hljs-x").color, 0xffffffu);
    EXPECT_TRUE(theme.style("hljs-comment").italic);

    // fromMarkup decodes the entities (&lt;, &amp;, &quot;, &#x27;) into the text and makes a run
    // for each span whose class has a style. hljs-params has no style, so it adds no run, but the
    // keyword span nested in it does, giving four runs.
    auto text = HighlightedText::fromMarkup(
        "<span class=\"hljs-keyword\">if</span> a &lt; b &amp;&amp; "
        "<span class=\"hljs-title class_\">Foo</span>"
        "<span class=\"hljs-params\">(<span class=\"hljs-keyword\">x</span>)</span>"
        " <span class=\"hljs-comment\">// &quot;q&#x27;</span>",
        theme);
    EXPECT_EQ(text.text, "if a < b && Foo(x) // \"q'");
    ASSERT_EQ(text.runs.size(), 4u);
    EXPECT_EQ(text.text.substr(text.runs[0].start, text.runs[0].length), "if");
    EXPECT_EQ(text.text.substr(text.runs[1].start, text.runs[1].length), "Foo");
    EXPECT_EQ(text.text.substr(text.runs[2].start, text.runs[2].length), "x");
    EXPECT_EQ(text.text.substr(text.runs[3].start, text.runs[3].length), "// \"q'");
    // toHtml escapes <, & and " again but writes ' as it is, and leaves unstyled text outside
    // spans. Each property is written as name:value followed by a semicolon, colour first.
    EXPECT_EQ(text.toHtml(),
              "<span style=\"color:#c678dd;\">if</span> a &lt; b &amp;&amp; "
              "<span style=\"color:#e6c07b;\">Foo</span>(<span style=\"color:#c678dd;\">x</span>) "
              "<span style=\"color:#5c6370;font-style:italic;\">// &quot;q'</span>");
}

} // namespace
} // namespace korvid

namespace korvid {
namespace {

// runsByLine splits runs at newlines and counts offsets within each line in UTF-16 code units.
TEST(HighlightMarkup, RunsByLineCountUtf16AndSplitAtLineEnds) {
    auto theme = HighlightTheme::parse(".hljs-comment{color:#010203}.hljs-string{color:#040506}");
    auto text = HighlightedText::fromMarkup("a = <span class=\"hljs-string\">\"한😀\"</span> "
                                            "<span class=\"hljs-comment\">/* x\ny */</span> z",
                                            theme);
    auto lines = text.runsByLine();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0].start, 4u);
    EXPECT_EQ(lines[0][0].length, 5u); // quote, one BMP character, a surrogate pair, quote
    EXPECT_EQ(lines[0][1].start, 10u);
    EXPECT_EQ(lines[0][1].length, 4u);
    ASSERT_EQ(lines[1].size(), 1u);
    // The rest of the comment starts the next line at offset 0 and keeps the comment's colour; the
    // unstyled " z" adds no run.
    EXPECT_EQ(lines[1][0].start, 0u);
    EXPECT_EQ(lines[1][0].length, 4u);
    EXPECT_EQ(lines[1][0].style.color, 0x010203u);
}

} // namespace
} // namespace korvid
