/*
 * Decides what opening a link should do. decideLinkOpen sorts the link by scheme. http, https and
 * mailto links get the open action when they hold no space, control or hiding character. file URLs
 * and bare screen paths become an absolute, normalized path that fileDecision probes through the
 * context, opening regular files and directories in the viewer. Every other case keeps the
 * decision's default action, and each decision carries a display form with hidden characters
 * written as escapes.
 */
#include "Grelmark/Core/Selection/LinkOpenPolicy.h"

#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace grelmark {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The scheme before the first ':' when the text starts with one.
std::string schemeOf(std::string_view link) {
    if (link.empty() || !std::isalpha(static_cast<unsigned char>(link[0]))) return {};
    for (size_t i = 1; i < link.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(link[i]);
        if (c == ':') return lower(link.substr(0, i));
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

// orSpace also rejects the space, for URL forms; decoded file paths may hold spaces.
bool hasControl(std::string_view text, bool orSpace) {
    return std::any_of(text.begin(), text.end(), [orSpace](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7f || (orSpace && b == 0x20);
    });
}

// Characters that hide or reorder text: C0 and C1 controls, format
// characters that steer direction, zero-width ones.
bool isInvisible(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

// A link the user cannot read as it is: not UTF-8, or holding a character
// that hides or reorders text.
bool hasInvisible(std::string_view link) {
    const auto scalars = decodeUtf8(link);
    return !scalars || std::any_of(scalars->begin(), scalars->end(), isInvisible);
}

std::string shownForQuestion(std::string_view link) {
    std::string out;
    const auto scalars = decodeUtf8(link);
    // Text that is not UTF-8 is shown byte by byte, with every byte outside printable ASCII
    // written as \xHH, including the bytes of well-formed characters.
    if (!scalars) {
        for (unsigned char b : link) {
            char hex[8];
            if (b < 0x20 || b >= 0x7f) {
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                out += hex;
            } else {
                out += char(b);
            }
        }
        return out;
    }
    for (char32_t c : *scalars) {
        if (isInvisible(c)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\u{%X}", unsigned(c));
            out += hex;
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

// "/a/./b/../c" -> "/a/c"; never climbs above the root.
std::string normalized(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound is inclusive so the part after the last slash is read too. A trailing slash then
    // yields an empty part, which is dropped.
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

LinkOpenDecision fileDecision(std::string link, const std::string& path, const LinkOpenContext& context) {
    LinkOpenDecision decision;
    // The target stays as given, while path holds the normalized form that is probed.
    decision.target = std::move(link);
    decision.display = shownForQuestion(decision.target);
    decision.path = normalized(path);
    // Without a probe the kind is unknown.
    const auto kind = context.probe ? context.probe(decision.path) : LinkOpenContext::FileKind::unknown;
    // A file the viewer can show; programs, missing and unknown files are asked about.
    if (kind == LinkOpenContext::FileKind::regular || kind == LinkOpenContext::FileKind::directory)
        decision.action = LinkOpenAction::openInViewer;
    return decision;
}

} // namespace

std::string percentDecode(std::string_view text, bool& ok) {
    ok = true;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two hex digits after it. "%2F" decodes to '/', while a trailing "%2" or
        // "%zz" fails with an empty result and ok false.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            ok = false;
            return {};
        }
        const int value = std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16);
        // An encoded NUL (%00) fails too, so a decoded path never holds one.
        if (value == 0) {
            ok = false;
            return {};
        }
        out += char(value);
        i += 2;
    }
    return out;
}

LinkOpenDecision decideLinkOpen(std::string_view link, const LinkOpenContext& context) {
    LinkOpenDecision ask;
    ask.target = std::string(link);
    ask.display = shownForQuestion(link);

    const std::string scheme = schemeOf(link);
    if (scheme == "http" || scheme == "https") {
        const std::string_view rest = link.substr(scheme.size() + 1);
        if (rest.size() > 2 && rest.starts_with("//") && rest[2] != '/' && !hasControl(link, true) &&
            !hasInvisible(link)) {
            ask.action = LinkOpenAction::open;
        }
        return ask;
    }
    if (scheme == "mailto") {
        // Longer than the seven characters of "mailto:", so some address follows.
        if (link.size() > 7 && !hasControl(link, true) && !hasInvisible(link))
            ask.action = LinkOpenAction::open;
        return ask;
    }
    if (scheme == "file") {
        std::string_view rest = link.substr(5);
        std::string host;
        if (rest.starts_with("//")) {
            const size_t slash = rest.find('/', 2);
            if (slash == std::string_view::npos) return ask;
            host = lower(rest.substr(2, slash - 2));
            rest = rest.substr(slash);
        }
        if (!rest.starts_with("/")) return ask;
        // Opened locally only with no host, "localhost" or this machine's name, compared
        // case-insensitively.
        if (!host.empty() && host != "localhost" && host != lower(context.hostName)) return ask;
        // The query and fragment are cut before decoding, so an encoded '?' or '#' stays part of
        // the path.
        rest = rest.substr(0, rest.find_first_of("?#"));
        bool ok = false;
        const std::string path = percentDecode(rest, ok);
        if (!ok || hasControl(path, false)) return ask;
        return fileDecision(std::string(link), path, context);
    }
    if (!scheme.empty()) return ask;

    // A path from the screen's text.
    std::string text(link);
    // Trailing spaces, which the pattern may take, are trimmed, and the trimmed text becomes the
    // target.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty() || text.find('\0') != std::string::npos) return ask;
    std::string path;
    if (text.starts_with("~/")) {
        if (context.homeDirectory.empty()) return ask;
        // "~/x" becomes the home directory followed by "/x".
        path = context.homeDirectory + text.substr(1);
    } else if (text.starts_with("/")) {
        path = text;
    } else if (text.starts_with("$")) {
        return ask; // the program's variables are not ours to expand
    } else {
        if (context.workingDirectory.empty()) return ask;
        // For example, "src/a.c" with working directory "/home/u" gives "/home/u/src/a.c".
        path = context.workingDirectory + "/" + text;
    }
    return fileDecision(text, path, context);
}

} // namespace grelmark
