/*
 * Turns the highlighter's HTML answer into plain text plus styled byte runs, using colours read
 * from a highlight style sheet, and turns those runs back into inline-styled HTML or into per-line
 * runs counted in UTF-16 columns. HighlightTheme::parse builds a map from class-list keys (dots
 * turned to spaces) to styles, plus the default foreground and background taken from the bare
 * ".hljs" rule. fromMarkup copies the text, decodes entities, and looks each span's class
 * attribute up through style(). toHtml and runsByLine read only the runs that fromMarkup produced,
 * not the theme.
 */
#include "korvid/Model/Files/HighlightMarkup.h"

#include "korvid/Model/Files/MarkdownDocument.h"

#include <cstdint>
#include <cstdio>

namespace korvid {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Only '#' followed by exactly three or six hex digits is a colour; a name, rgb() or any other
// form gives nothing, and the property then counts as unset.
std::optional<std::uint32_t> parseColor(std::string_view value) {
    value = trim(value);
    if (value.empty() || value.front() != '#') return std::nullopt;
    value.remove_prefix(1);
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::uint32_t rgb = 0;
    if (value.size() == 3) {
        for (char c : value) {
            int d = hex(c);
            if (d < 0) return std::nullopt;
            // Each short digit is doubled by multiplying by 17: 'f' gives 15 * 17 = 255, so "#abc"
            // becomes 0xaabbcc.
            rgb = (rgb << 8) | std::uint32_t(d * 17);
        }
        return rgb;
    }
    if (value.size() != 6) return std::nullopt;
    for (char c : value) {
        int d = hex(c);
        if (d < 0) return std::nullopt;
        rgb = (rgb << 4) | std::uint32_t(d);
    }
    return rgb;
}

// ".hljs-title.class_" -> "hljs-title class_"
std::string selectorKey(std::string_view selector) {
    // A leading dot adds nothing because the key is still empty, and each later dot becomes one
    // space. The class order of the selector is kept, so style() only matches a list in that same
    // order.
    selector = trim(selector);
    std::string key;
    for (char c : selector) {
        if (c == '.') {
            if (!key.empty()) key += ' ';
        } else {
            key += c;
        }
    }
    return key;
}

void decodeEntity(std::string_view entity, std::string& out) {
    if (entity == "amp")
        out += '&';
    else if (entity == "lt")
        out += '<';
    else if (entity == "gt")
        out += '>';
    else if (entity == "quot")
        out += '"';
    else if (entity == "apos" || entity == "#x27" || entity == "#39")
        out += '\'';
    else {
        out += '&';
        out += entity;
        out += ';';
    }
}

std::string_view classAttribute(std::string_view tag) {
    auto at = tag.find("class=\"");
    if (at == std::string_view::npos) return {};
    // 7 is the length of `class="`. Without a closing quote, the value runs to the end of the tag.
    tag.remove_prefix(at + 7);
    return tag.substr(0, tag.find('"'));
}

} // namespace

HighlightTheme HighlightTheme::parse(std::string_view css) {
    HighlightTheme theme;
    // Comments first: they may hold braces.
    std::string clean;
    for (std::size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            auto end = css.find("*/", i + 2);
            // An unterminated comment drops everything after its start.
            i = end == std::string_view::npos ? css.size() : end + 2;
        } else {
            clean += css[i++];
        }
    }
    std::string_view rest = clean;
    while (true) {
        auto open = rest.find('{');
        // A missing '{' or '}' ends the parse, and the rules read up to then are kept.
        if (open == std::string_view::npos) break;
        auto close = rest.find('}', open);
        if (close == std::string_view::npos) break;
        std::string_view selectors = rest.substr(0, open);
        std::string_view body = rest.substr(open + 1, close - open - 1);
        rest.remove_prefix(close + 1);

        HighlightStyle style;
        std::optional<std::uint32_t> background;
        while (!body.empty()) {
            auto semi = body.find(';');
            auto declaration = body.substr(0, semi);
            // The body is advanced before any `continue`, so a declaration without a colon is
            // skipped without looping on it.
            body.remove_prefix(semi == std::string_view::npos ? body.size() : semi + 1);
            auto colon = declaration.find(':');
            if (colon == std::string_view::npos) continue;
            auto property = trim(declaration.substr(0, colon));
            auto value = trim(declaration.substr(colon + 1));
            // A later declaration of the same property in one body overrides an earlier one. For
            // font-weight, only "bold", "700" and "600" count as bold.
            if (property == "color")
                style.color = parseColor(value);
            else if (property == "background" || property == "background-color")
                background = parseColor(value);
            else if (property == "font-weight")
                style.bold = value == "bold" || value == "700" || value == "600";
            else if (property == "font-style")
                style.italic = value == "italic";
        }
        while (!selectors.empty()) {
            auto comma = selectors.find(',');
            // Every comma-separated selector of the rule gets the same declarations.
            auto selector = trim(selectors.substr(0, comma));
            selectors.remove_prefix(comma == std::string_view::npos ? selectors.size() : comma + 1);
            // Only plain class selectors: "pre code.hljs" and the like are layout.
            if (!selector.starts_with('.') || selector.find_first_of(" >:[") != std::string_view::npos)
                continue;
            auto key = selectorKey(selector);
            // The bare ".hljs" rule sets the theme's default colours instead of a class rule; its
            // bold and italic are not kept.
            if (key == "hljs") {
                if (style.color) theme.foreground_ = style.color;
                if (background) theme.background_ = background;
                continue;
            }
            // Rules for the same key merge across the sheet: a later colour replaces an earlier
            // one, while bold and italic, once set, stay set.
            auto& rule = theme.rules_[key];
            if (style.color) rule.color = style.color;
            rule.bold = rule.bold || style.bold;
            rule.italic = rule.italic || style.italic;
        }
    }
    return theme;
}

HighlightStyle HighlightTheme::style(std::string_view classes) const {
    classes = trim(classes);
    // The whole trimmed list is tried first, e.g. "hljs-title class_"; then only its first class,
    // "hljs-title". A list matching neither gets the empty style.
    if (auto it = rules_.find(std::string(classes)); it != rules_.end()) return it->second;
    auto first = classes.substr(0, classes.find(' '));
    if (auto it = rules_.find(std::string(first)); it != rules_.end()) return it->second;
    return {};
}

HighlightedText HighlightedText::fromMarkup(std::string_view html, const HighlightTheme& theme) {
    HighlightedText result;
    result.text.reserve(html.size());
    std::vector<HighlightStyle> stack;
    // Finds the innermost style that sets a colour, bold or italic, so an inner span whose classes
    // match nothing keeps the outer span's look.
    auto current = [&]() -> const HighlightStyle* {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (it->color || it->bold || it->italic) return &*it;
        return nullptr;
    };
    // Gives the text added since `start` the style in force before the current tag changes the
    // stack. Unstyled or empty stretches add no run. A stretch that continues the last run with an
    // equal style lengthens it, so two adjacent equal spans holding "x" and "y" yield one run of
    // length 2.
    auto emit = [&](std::uint32_t start) {
        auto* style = current();
        auto end = std::uint32_t(result.text.size());
        if (!style || end == start) return;
        if (!result.runs.empty()) {
            auto& last = result.runs.back();
            if (last.start + last.length == start && last.style == *style) {
                last.length += end - start;
                return;
            }
        }
        result.runs.push_back({start, end - start, *style});
    };
    std::uint32_t runStart = 0;
    for (std::size_t i = 0; i < html.size();) {
        char c = html[i];
        if (c == '<') {
            auto close = html.find('>', i);
            // A '<' with no '>' after it ends the reading; the rest of the markup is dropped.
            if (close == std::string_view::npos) break;
            auto tag = html.substr(i + 1, close - i - 1);
            emit(runStart);
            // Any other tag, such as <br>, is dropped without touching the stack, and a stray
            // </span> on an empty stack is ignored.
            if (tag.starts_with("span")) {
                stack.push_back(theme.style(classAttribute(tag)));
            } else if (tag.starts_with("/span")) {
                if (!stack.empty()) stack.pop_back();
            }
            runStart = std::uint32_t(result.text.size());
            i = close + 1;
        } else if (c == '&') {
            auto semi = html.find(';', i);
            // An '&' with no ';' within 10 bytes is plain text, as in "a & b".
            if (semi == std::string_view::npos || semi - i > 10) {
                result.text += c;
                ++i;
                continue;
            }
            decodeEntity(html.substr(i + 1, semi - i - 1), result.text);
            i = semi + 1;
        } else {
            result.text += c;
            ++i;
        }
    }
    // The text after the last tag still needs its run.
    emit(runStart);
    return result;
}

std::string HighlightedText::toHtml() const {
    std::string out;
    std::uint32_t at = 0;
    for (const auto& run : runs) {
        // Unstyled text between runs is escaped as it is; the slicing relies on the runs being
        // ordered and not overlapping.
        out += MarkdownDocument::escape(std::string_view(text).substr(at, run.start - at));
        out += "<span style=\"";
        if (run.style.color) {
            char color[16];
            // 0xc678dd becomes "color:#c678dd;". A run with no colour but bold or italic still
            // gets a span with only those properties.
            std::snprintf(color, sizeof color, "color:#%06x;", unsigned(*run.style.color));
            out += color;
        }
        if (run.style.bold) out += "font-weight:bold;";
        if (run.style.italic) out += "font-style:italic;";
        out += "\">";
        out += MarkdownDocument::escape(std::string_view(text).substr(run.start, run.length));
        out += "</span>";
        at = run.start + run.length;
    }
    out += MarkdownDocument::escape(std::string_view(text).substr(at));
    return out;
}

std::vector<std::vector<HighlightRun>> HighlightedText::runsByLine() const {
    constexpr std::uint32_t closed = UINT32_MAX;
    std::vector<std::vector<HighlightRun>> lines(1);
    std::size_t run = 0;
    std::uint32_t column = 0;        // UTF-16 units since the line's start
    std::uint32_t openedAt = closed; // where the current run started on this line
    auto close = [&] {
        if (openedAt != closed && column > openedAt)
            lines.back().push_back({openedAt, column - openedAt, runs[run].style});
        openedAt = closed;
    };
    // Goes one past the last byte so that a run ending at the end of the text is closed inside the
    // loop.
    for (std::uint32_t i = 0; i <= text.size(); ++i) {
        // Closes every run that ends at this byte, so that the next run can open at the same byte,
        // since runs may touch.
        while (run < runs.size() && i == runs[run].start + runs[run].length) {
            close();
            ++run;
        }
        if (run < runs.size() && i == runs[run].start && openedAt == closed) openedAt = column;
        if (i == text.size()) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            bool inside = openedAt != closed;
            close();
            lines.emplace_back();
            column = 0;
            if (inside) openedAt = 0;
            continue;
        }
        if ((c & 0xc0) == 0x80) continue; // continuation bytes add nothing
        // 'é' (bytes 0xc3 0xa9) adds 1, since its continuation byte is skipped; a four-byte
        // sequence, whose lead byte is 0xf0 or above, adds 2.
        column += c >= 0xf0 ? 2 : 1;      // outside the BMP: a surrogate pair
    }
    close();
    return lines;
}

} // namespace korvid
