#pragma once
// What happens when the user opens a link, decided as data so that the view
// only carries it out: web and mail addresses open through the desktop's
// opener, files on this machine go to the file viewer, and anything else is
// shown to the user first with its real target (an OSC 8 link's visible text
// can say something else entirely).

#include <functional>
#include <string>
#include <string_view>

namespace grelmark {

enum class LinkOpenAction : uint8_t {
    open,         // hand `target` to the desktop's opener (no shell)
    openInViewer, // show the file at `path` in the file viewer
    ask,          // show `display` and open only when the user agrees
};

struct LinkOpenDecision {
    LinkOpenAction action = LinkOpenAction::ask;
    // The link as it will be opened.
    std::string target;
    // For the file viewer: the absolute path on this machine.
    std::string path;
    // The target as the question shows it: control characters and other
    // invisible characters written as \xNN or \u{...}.
    std::string display;
};

// What the policy needs to know about this machine; the host fills it.
struct LinkOpenContext {
    // Names that stand for this machine in file URLs besides "" and "localhost".
    std::string hostName;
    std::string homeDirectory;
    // The program's working directory (OSC 7) for relative paths; empty if unknown.
    std::string workingDirectory;
    enum class FileKind : uint8_t { unknown, missing, regular, directory, executable };
    // Looks a path up on this machine; unset means nothing is known.
    std::function<FileKind(const std::string& path)> probe;
};

// `link` is an OSC 8 target or the text of an implicit link (a URL, or a
// path such as ~/src/main.c or ./build.sh).
LinkOpenDecision decideLinkOpen(std::string_view link, const LinkOpenContext& context);

// Percent-decoding of a URL path; nothing when it decodes to a NUL or is malformed.
std::string percentDecode(std::string_view text, bool& ok);

} // namespace grelmark
