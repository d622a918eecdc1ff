#pragma once
// The source highlighter answers with HTML (spans with classes around
// escaped text).  This reads that answer into plain text with coloured
// runs, and reads the theme's style sheet into colours per class, so that
// both the text view and the Markdown view can style code without ever
// showing the highlighter's markup as markup.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvid {

struct HighlightStyle {
    std::optional<std::uint32_t> color; // 0xRRGGBB
    bool bold = false;
    bool italic = false;

    bool operator==(const HighlightStyle&) const = default;
};

class HighlightTheme {
public:
    // Reads rules of the form ".hljs-keyword,.hljs-x{color:#c678dd;font-weight:700}".
    static HighlightTheme parse(std::string_view css);

    // The style for a span's class list ("hljs-title class_"): the rule for
    // the whole list if there is one, else the first class's.
    HighlightStyle style(std::string_view classes) const;
    std::optional<std::uint32_t> foreground() const { return foreground_; }
    std::optional<std::uint32_t> background() const { return background_; }
    bool empty() const { return rules_.empty(); }

private:
    std::unordered_map<std::string, HighlightStyle> rules_;
    std::optional<std::uint32_t> foreground_;
    std::optional<std::uint32_t> background_;
};

struct HighlightRun {
    std::uint32_t start = 0;  // in bytes of `text`
    std::uint32_t length = 0; // bytes
    HighlightStyle style;
};

struct HighlightedText {
    std::string text;
    std::vector<HighlightRun> runs; // in order, not overlapping, only styled stretches

    // Reads the highlighter's HTML; nested spans take the innermost style
    // that sets something.  Unknown tags are dropped, entities decoded.
    static HighlightedText fromMarkup(std::string_view html, const HighlightTheme& theme);

    // Escaped text with inline styles, for rich-text views.
    std::string toHtml() const;

    // The runs per line ("\n" ends a line), split where they cross one, with
    // start and length counted in UTF-16 units from the line's start, as
    // text views count.
    std::vector<std::vector<HighlightRun>> runsByLine() const;
};

} // namespace korvid
