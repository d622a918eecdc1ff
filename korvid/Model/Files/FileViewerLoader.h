#pragma once
// How the viewer turns a file into the text it shows, and in which kind of
// view: rendered Markdown, highlighted source or plain text.

#include "korvid/Model/Files/FileRead.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

namespace FileViewerLimits {
constexpr std::size_t binaryProbe = 8192;
constexpr std::size_t displayCap = 2 * 1024 * 1024;
constexpr std::size_t highlightCap = 300 * 1024;
} // namespace FileViewerLimits

struct ViewerKind {
    enum class Case { markdown, code, plain };
    Case kind = Case::plain;
    std::string language; // highlighter language, for `code`

    bool operator==(const ViewerKind&) const = default;
};

namespace FileViewerLoader {

// Binary by the probe: a zero byte among the first 8192.
bool looksBinary(std::string_view bytes);

// The text to show for what was read.  Binary files and files that are
// mostly not UTF-8 get a notice; text is decoded as UTF-8 with each bad
// sequence shown as U+FFFD, cut at a character boundary when the file was
// larger than the display cap, and then followed by the size notice.
std::string render(const FileRead& read, std::string_view name);

std::string deletedNotice(std::string_view name);

// Text views lay a line out whole: a line of megabytes (a minified file, a
// log without line ends) would hold the window for seconds.  Lines longer
// than `maxLine` bytes are shown broken at character boundaries every
// `maxLine` bytes; nothing when no line is that long.
constexpr std::size_t maxShownLine = 4096;
std::optional<std::string> breakLongLines(std::string_view text, std::size_t maxLine = maxShownLine);

} // namespace FileViewerLoader

namespace FileViewerRouting {

// Markdown by extension at any size; otherwise source by file name or
// extension when at most 300 KiB; plain text in every other case.
ViewerKind kind(const std::filesystem::path& path, std::uint64_t byteCount);

// The highlighter language for a file name, if any (the size is not looked at).
std::optional<std::string> language(const std::filesystem::path& path);

} // namespace FileViewerRouting

// What one viewer shows, and whether a reread changes it.
class FileViewerDocument {
public:
    explicit FileViewerDocument(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Set by the first update and then kept: the view never changes type.
    const ViewerKind& openedKind() const { return openedKind_; }
    // The kind the current content calls for (a grown file loses highlighting).
    const ViewerKind& currentKind() const { return currentKind_; }
    const std::string& text() const { return text_; }
    bool loaded() const { return loaded_; }

    // Takes a fresh read; true when the text changed (or on the first read).
    bool update(const FileRead& read);

private:
    std::filesystem::path path_;
    ViewerKind openedKind_;
    ViewerKind currentKind_;
    std::string text_;
    bool loaded_ = false;
};

} // namespace korvid
