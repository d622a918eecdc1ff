/*
 * Renders Markdown through cmark-gfm into HTML pieces kept apart at each fenced code block, so the
 * blocks can be put back later, coloured or escaped. render parses the source, swaps each code
 * block for a marker block and each non-local picture for a link, and marks where a long
 * document's head ends. It then renders the tree and splits the HTML at the markers. pieces_,
 * codeBlocks_ and headEnd_ are set only there and only read by html() and headHtml(). classify
 * stands apart: it sorts link targets by scheme.
 */
#include "korvid/Model/Files/MarkdownDocument.h"

#include "korvid/Model/Support/Text.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>

namespace korvid {

namespace {

// Each marker block's on-enter text is written into the HTML where the replaced node stood, and is
// found again there by plain search.
constexpr std::string_view marker = "<!--korvid-code-->";
constexpr std::string_view headMarker = "<!--korvid-head-->";

// The number of the line that holds byte `offset` of `text`, from 1.
int lineAt(std::string_view text, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// Only true when a ':' follows a valid scheme: "mailto:x" passes, "readme.md" has no colon, and in
// "notes/a:b" the '/' comes first.
bool startsWithScheme(std::string_view url) {
    // scheme ":" per RFC 3986: a letter, then letters, digits, "+", "-", "."
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (s.find(from) != std::string::npos) s = text::replaceAll(s, from, to);
}

// Owns the cmark parser for one render and frees it on scope exit; an extension that is not found
// is skipped.
struct Parser {
    cmark_parser* parser;
    Parser() {
        cmark_gfm_core_extensions_ensure_registered();
        parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : {"table", "tasklist", "strikethrough", "autolink", "tagfilter"})
            if (auto* extension = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser, extension);
    }
    ~Parser() { cmark_parser_free(parser); }
};

} // namespace

std::string MarkdownDocument::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

MarkdownDocument MarkdownDocument::render(std::string_view markdown) {
    MarkdownDocument result;
    Parser p;
    cmark_parser_feed(p.parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(p.parser);
    // When parsing gives no document, the whole source is shown escaped in one piece with no code
    // blocks.
    if (!document) {
        result.pieces_.push_back("<pre>" + escape(markdown) + "</pre>");
        return result;
    }

    // Collect first: the tree is changed afterwards.
    std::vector<cmark_node*> codeNodes;
    std::vector<cmark_node*> imageNodes;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node* node = cmark_iter_get_node(iter);
        auto type = cmark_node_get_type(node);
        if (type == CMARK_NODE_CODE_BLOCK) codeNodes.push_back(node);
        if (type == CMARK_NODE_IMAGE) imageNodes.push_back(node);
    }
    cmark_iter_free(iter);

    for (cmark_node* node : codeNodes) {
        std::string_view info = cmark_node_get_fence_info(node) ? cmark_node_get_fence_info(node) : "";
        // The language is the info string up to the first space, tab or '{': "cpp {.numberLines}"
        // gives "cpp", "python title=x" gives "python".
        auto space = info.find_first_of(" \t{");
        const char* literal = cmark_node_get_literal(node);
        result.codeBlocks_.push_back({std::string(info.substr(0, space)), literal ? literal : ""});
        // The placeholder takes the block's place, so the i-th code marker in the HTML stands for
        // codeBlocks_[i].
        cmark_node* placeholder = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
        cmark_node_set_on_enter(placeholder, std::string(marker).c_str());
        cmark_node_insert_before(node, placeholder);
        cmark_node_free(node);
    }

    // A picture that is not a local file is never fetched: it becomes a link
    // (whose target the link rules judge on a click) around its alt text.
    for (cmark_node* image : imageNodes) {
        const char* url = cmark_node_get_url(image);
        std::string_view target = url ? url : "";
        bool local = !target.empty() && !startsWithScheme(target) && !target.starts_with("//");
        if (local) continue;
        cmark_node* link = cmark_node_new(CMARK_NODE_LINK);
        cmark_node_set_url(link, url ? url : "");
        if (const char* title = cmark_node_get_title(image)) cmark_node_set_title(link, title);
        // The alt text's nodes move into the link; a picture without alt text gets its URL as the
        // link text.
        while (cmark_node* child = cmark_node_first_child(image))
            cmark_node_append_child(link, child);
        if (!cmark_node_first_child(link)) {
            cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
            cmark_node_set_literal(text, url ? url : "");
            cmark_node_append_child(link, text);
        }
        cmark_node_insert_before(image, link);
        cmark_node_free(image);
    }

    // The first top-level block that starts past the head's end gets a
    // marker before it.  Raw HTML never reaches the output, so no text can
    // forge one.
    if (markdown.size() > headBytes) {
        const int lastHeadLine = lineAt(markdown, headBytes);
        for (cmark_node* block = cmark_node_first_child(document); block; block = cmark_node_next(block)) {
            if (cmark_node_get_start_line(block) <= lastHeadLine) continue;
            // When even the first block starts past the head, there is nothing to show first; when
            // no block starts past it, the loop ends. Either way no marker is set and headHtml()
            // gives nothing.
            if (block == cmark_node_first_child(document)) break;
            cmark_node* cut = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
            cmark_node_set_on_enter(cut, std::string(headMarker).c_str());
            cmark_node_insert_before(block, cut);
            break;
        }
    }

    char* rendered =
        cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(p.parser));
    std::string html = rendered ? rendered : "";
    std::free(rendered);
    cmark_node_free(document);

    // Task-list boxes as characters the rich-text view can show.  These
    // tags come only from the renderer: raw HTML never reaches the output.
    replaceAll(html, "<input type=\"checkbox\" checked=\"\" disabled=\"\" />", "&#x2611;");
    replaceAll(html, "<input type=\"checkbox\" disabled=\"\" />", "&#x2610;");

    std::size_t from = 0;
    // Splitting at every code marker gives one more piece than there are code blocks.
    for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, from)) {
        result.pieces_.push_back(html.substr(from, at - from));
        from = at + marker.size();
    }
    result.pieces_.push_back(html.substr(from));
    for (std::size_t i = 0; i < result.pieces_.size(); ++i) {
        auto at = result.pieces_[i].find(headMarker);
        if (at == std::string::npos) continue;
        result.pieces_[i].erase(at, headMarker.size());
        // Recorded after the marker is erased, so `at` is the byte where the head's HTML stops
        // within that piece.
        result.headEnd_ = {i, at};
        break;
    }
    return result;
}

std::string MarkdownDocument::html(const std::vector<std::string>& blockHtml) const {
    return html(blockHtml, false);
}

std::optional<std::string> MarkdownDocument::headHtml() const {
    if (!headEnd_) return std::nullopt;
    return html({}, true);
}

std::string MarkdownDocument::html(const std::vector<std::string>& blockHtml, bool headOnly) const {
    std::string out;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        // In head mode the output stops at the recorded byte of that piece, after all code blocks
        // that come before it.
        if (headOnly && headEnd_ && i == headEnd_->first) {
            out.append(pieces_[i], 0, headEnd_->second);
            break;
        }
        out += pieces_[i];
        // The last piece has no code block after it.
        if (i >= codeBlocks_.size()) continue;
        out += "<pre class=\"code\">";
        // headHtml passes no block HTML, so the head's code blocks are always the escaped text.
        if (i < blockHtml.size() && !blockHtml[i].empty())
            out += blockHtml[i];
        else
            out += escape(codeBlocks_[i].code);
        out += "</pre>";
    }
    return out;
}

namespace MarkdownLinks {

Target classify(std::string_view url) {
    // Empty is refused and "#sec" is an anchor; a target without a scheme is a local file unless
    // it starts with "//".
    if (url.empty()) return Target::refused;
    if (url.front() == '#') return Target::anchor;
    if (!startsWithScheme(url)) return url.starts_with("//") ? Target::refused : Target::localFile;
    // Schemes are compared lower-cased, so "HTTPS:" is web; any scheme other than http, https,
    // mailto and file, such as "ftp:", is refused.
    auto scheme = lowerAscii(url.substr(0, url.find(':')));
    if (scheme == "http" || scheme == "https") return Target::web;
    if (scheme == "mailto") return Target::mail;
    if (scheme == "file") return Target::localFile;
    return Target::refused;
}

} // namespace MarkdownLinks

} // namespace korvid
