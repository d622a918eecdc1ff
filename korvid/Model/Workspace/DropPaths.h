#pragma once
// Text typed into a shell for files dropped on (or pasted into) a pane.
//
// Each path becomes one shell word that the shell reads back as exactly the
// path's bytes: printable text inside single quotes (a quote written as
// '\''), and every byte that is not printable UTF-8 (newline, carriage
// return, ESC, the other C0 and C1 controls, DEL, bytes that are not UTF-8)
// as a $'\xNN' word joined to it.  Names are not normalised: the bytes on
// disk are the bytes typed.  The result holds printable UTF-8 and spaces
// only, so it can neither run a command on its own nor end a bracketed
// paste early.

#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class DropPaths final {
public:
    struct Item {
        enum class Kind { file, text };
        Kind kind = Kind::text;
        std::string value; // the path's bytes, or the dropped text

        static Item file(std::string path) { return {Kind::file, std::move(path)}; }
        static Item text(std::string text) { return {Kind::text, std::move(text)}; }
    };

    // One shell word for the path ("''" for an empty one).
    static std::string quote(std::string_view path);

    // What a drop types: the items joined by single spaces, files quoted,
    // texts with the bytes that could end a bracketed paste removed (ESC
    // and the C1 controls); one more space after them when any item was a
    // file, so that the next word can follow.  Empty for no items.
    static std::string text(const std::vector<Item>& items);

    // The dropped text without ESC and C1 control bytes (raw or UTF-8
    // encoded), so that no paste marker can be formed; line breaks and tabs
    // are kept.
    static std::string pasteSafe(std::string_view text);
};

} // namespace korvid
