/*
 * Turns the result of a file read into the text the viewer shows, and picks how it is shown.
 * render turns each failed status into a notice, screens the bytes for NULs and for too many
 * invalid UTF-8 sequences, trims oversized content on a character boundary, keeps the valid prefix
 * as it is and passes the rest through text::repairUtf8. FileViewerRouting chooses markdown or a
 * highlighted language from the name and size, and FileViewerDocument keeps the rendered text and
 * kinds and reports whether an update changed what is shown.
 */
#include "korvid/Model/Files/FileViewerLoader.h"

#include "korvid/Model/Support/Text.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace korvid {

namespace FileViewerLoader {

namespace {

// Length of the UTF-8 sequence that `lead` starts, 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead) {
    // Lead bytes 0xc0 and 0xc1 give 0 because they could only start overlong two-byte forms, and
    // bytes above 0xf4 give 0 because they would exceed U+10FFFF; continuation bytes 0x80–0xbf
    // also give 0.
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

// Drops an incomplete sequence at the end of a cut.
std::string_view cutAtCharacterBoundary(std::string_view bytes) {
    // Counts up to three trailing continuation bytes, the most that a four-byte sequence carries
    // after its lead.
    std::size_t back = 0;
    while (back < 3 && back < bytes.size() &&
           (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xc0) == 0x80)
        ++back;
    if (back == bytes.size()) return bytes;
    auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
    int length = sequenceLength(lead);
    // "ab\xe2\x82" has back 1 and a three-byte lead, so 3 > 2 drops the two bytes and leaves "ab";
    // with "\xac" added, 3 > 3 fails and all of it is kept.
    if (length > 1 && std::size_t(length) > back + 1) return bytes.substr(0, bytes.size() - 1 - back);
    return bytes;
}

// Bytes of the probe that are not part of a well-formed UTF-8 sequence.
std::size_t invalidBytes(std::string_view probe) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < probe.size();) {
        auto c = static_cast<unsigned char>(probe[i]);
        int length = sequenceLength(c);
        bool ok = length > 0 && i + std::size_t(length) <= probe.size();
        for (int k = 1; ok && k < length; ++k)
            ok = (static_cast<unsigned char>(probe[i + std::size_t(k)]) & 0xc0) == 0x80;
        // Rejects E0 followed by less than A0 (overlong) and ED followed by more than 9F (UTF-16
        // surrogates).
        if (ok && length == 3) {
            auto c1 = static_cast<unsigned char>(probe[i + 1]);
            ok = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 > 0x9f);
        }
        // Rejects F0 followed by less than 90 (overlong) and F4 followed by more than 8F (beyond
        // U+10FFFF).
        if (ok && length == 4) {
            auto c1 = static_cast<unsigned char>(probe[i + 1]);
            ok = !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 > 0x8f);
        }
        if (ok) {
            i += std::size_t(length);
        } else if (i + std::size_t(std::max(length, 1)) > probe.size() && length > 1) {
            break; // a sequence cut by the end of the probe
        } else {
            ++bad;
            ++i;
        }
    }
    return bad;
}

// Length of the leading stretch that is well-formed UTF-8.  ASCII, nearly
// all of a source file, is skipped eight bytes at a time.
std::size_t validPrefix(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // The eight-byte word is read through memcpy, which avoids an unaligned load; if no byte
        // has its high bit set, all eight bytes are ASCII.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = sequenceLength(c);
        // Returns the offset of the first byte that breaks the rules, including a sequence that is
        // cut off by the end of the input.
        if (length == 0 || i + std::size_t(length) > n) return i;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + std::size_t(k)]) & 0xc0) != 0x80) return i;
        auto c1 = static_cast<unsigned char>(bytes[i + 1]);
        // The same overlong, surrogate and range checks as invalidBytes, folded here into one test
        // on the lead and second byte.
        if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 > 0x9f) || (c == 0xf0 && c1 < 0x90) ||
            (c == 0xf4 && c1 > 0x8f))
            return i;
        i += std::size_t(length);
    }
    return n;
}

} // namespace

bool looksBinary(std::string_view bytes) {
    // Only the first binaryProbe bytes are searched for a NUL, so a NUL later in the file does not
    // make it binary.
    return bytes.substr(0, FileViewerLimits::binaryProbe).find('\0') != std::string_view::npos;
}

std::string deletedNotice(std::string_view name) {
    return "[파일이 삭제되었습니다: " + std::string(name) + " — 다시 생성되면 자동으로 표시됩니다]";
}

std::optional<std::string> breakLongLines(std::string_view text, std::size_t maxLine) {
    bool anyLong = false;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // This first pass only detects. If no line is longer than maxLine, counting a last line
        // without a trailing newline, nullopt tells the caller to keep the original.
        if (end - start > maxLine) {
            anyLong = true;
            break;
        }
        start = end + 1;
    }
    if (!anyLong) return std::nullopt;
    std::string out;
    out.reserve(text.size() + text.size() / maxLine + 1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            column = 0;
        } else if (column >= maxLine && (static_cast<unsigned char>(c) & 0xc0) != 0x80) {
            out += '\n';
            column = 0;
        }
        if (c != '\n') ++column;
        out += c;
    }
    return out;
}

std::string render(const FileRead& read, std::string_view name) {
    switch (read.status) {
    // Failed reads become bracketed notices that name the file; the missing case reuses
    // deletedNotice.
    case FileRead::Status::missing: return deletedNotice(name);
    case FileRead::Status::notRegular: return "[일반 파일이 아닙니다 — " + std::string(name) + "]";
    case FileRead::Status::unreadable: return "[읽을 수 없는 파일 — " + std::string(name) + "]";
    case FileRead::Status::ok: break;
    }
    std::string_view bytes = read.bytes;
    // An empty file renders as empty text, not as a notice.
    if (bytes.empty()) return {};
    if (looksBinary(bytes))
        return "[바이너리 파일 — " + std::string(name) + ", " + std::to_string(read.totalSize) + " bytes]";
    // cut is true when the read stopped short of the file's size or when more than displayCap
    // bytes arrived; either way the end may split a character.
    bool cut = read.totalSize > bytes.size() || bytes.size() > FileViewerLimits::displayCap;
    if (bytes.size() > FileViewerLimits::displayCap) bytes = bytes.substr(0, FileViewerLimits::displayCap);
    if (cut) bytes = cutAtCharacterBoundary(bytes);
    // A legacy 8-bit text has a few stray bytes; a file that is mostly not
    // UTF-8 is not text we can show.
    auto probe = bytes.substr(0, FileViewerLimits::binaryProbe);
    // More than one invalid byte in ten rejects the file: with a 1000-byte probe, 101 bad bytes
    // give 1010 > 1000 and a notice, while 100 give 1000 and the text is shown.
    if (invalidBytes(probe) * 10 > probe.size())
        return "[텍스트로 해석할 수 없는 파일 — " + std::string(name) + "]";
    auto valid = validPrefix(bytes);
    std::string text(bytes.substr(0, valid));
    // Everything from the first malformed sequence onward goes through text::repairUtf8, while the
    // valid prefix is copied unchanged.
    if (valid < bytes.size()) text += text::repairUtf8(bytes.substr(valid));
    // The size is in whole units of 1024 × 1024 bytes by integer division, so 5,500,000 bytes
    // shows as 5.
    if (cut)
        text += "\n\n[… 파일이 큽니다 (" + std::to_string(read.totalSize / (1024 * 1024)) +
                " MB) — 앞 2MB만 표시]";
    return text;
}

} // namespace FileViewerLoader

namespace FileViewerRouting {

namespace {

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string extensionOf(const std::filesystem::path& path) {
    auto ext = path.extension().string();
    // Drops the leading dot, so "x.TS" gives "ts", and a name without an extension gives an empty
    // string.
    return lower(ext.empty() ? ext : ext.substr(1));
}

} // namespace

std::optional<std::string> language(const std::filesystem::path& path) {
    static const std::unordered_map<std::string, std::string> byFilename = {
        {"dockerfile", "dockerfile"}, {"makefile", "makefile"}, {"cmakelists.txt", "cmake"}};
    static const std::unordered_map<std::string, std::string> byExtension = {{"swift", "swift"},
                                                                             {"py", "python"},
                                                                             {"rb", "ruby"},
                                                                             {"go", "go"},
                                                                             {"rs", "rust"},
                                                                             {"java", "java"},
                                                                             {"kt", "kotlin"},
                                                                             {"js", "javascript"},
                                                                             {"mjs", "javascript"},
                                                                             {"cjs", "javascript"},
                                                                             {"jsx", "javascript"},
                                                                             {"ts", "typescript"},
                                                                             {"tsx", "typescript"},
                                                                             {"c", "c"},
                                                                             {"h", "c"},
                                                                             {"cpp", "cpp"},
                                                                             {"cc", "cpp"},
                                                                             {"hpp", "cpp"},
                                                                             {"m", "objectivec"},
                                                                             {"mm", "objectivec"},
                                                                             {"cs", "csharp"},
                                                                             {"php", "php"},
                                                                             {"lua", "lua"},
                                                                             {"scala", "scala"},
                                                                             {"sh", "bash"},
                                                                             {"zsh", "bash"},
                                                                             {"bash", "bash"},
                                                                             {"json", "json"},
                                                                             {"yaml", "yaml"},
                                                                             {"yml", "yaml"},
                                                                             {"toml", "ini"},
                                                                             {"ini", "ini"},
                                                                             {"html", "xml"},
                                                                             {"htm", "xml"},
                                                                             {"xml", "xml"},
                                                                             {"plist", "xml"},
                                                                             {"svg", "xml"},
                                                                             {"css", "css"},
                                                                             {"scss", "scss"},
                                                                             {"sql", "sql"},
                                                                             {"graphql", "graphql"},
                                                                             {"proto", "protobuf"},
                                                                             {"diff", "diff"},
                                                                             {"patch", "diff"},
                                                                             {"zig", "zig"},
                                                                             {"dart", "dart"},
                                                                             {"r", "r"},
                                                                             {"pl", "perl"}};
    // Whole file names are tried before extensions, case-insensitively, so "CMakeLists.txt" maps
    // to cmake rather than falling through on "txt", and "Makefile" is found although it has no
    // extension.
    if (auto it = byFilename.find(lower(path.filename().string())); it != byFilename.end()) return it->second;
    if (auto it = byExtension.find(extensionOf(path)); it != byExtension.end()) return it->second;
    return std::nullopt;
}

ViewerKind kind(const std::filesystem::path& path, std::uint64_t byteCount) {
    auto ext = extensionOf(path);
    // Markdown is chosen by extension before any size check, so a markdown file of any size gets
    // that kind.
    if (ext == "md" || ext == "markdown") return {ViewerKind::Case::markdown, {}};
    // Highlighting needs both a known language and a size within highlightCap; otherwise the
    // default ViewerKind is returned.
    if (byteCount <= FileViewerLimits::highlightCap)
        if (auto lang = language(path)) return {ViewerKind::Case::code, *lang};
    return {};
}

} // namespace FileViewerRouting

FileViewerDocument::FileViewerDocument(std::filesystem::path path) : path_(std::move(path)) {}

bool FileViewerDocument::update(const FileRead& read) {
    auto text = FileViewerLoader::render(read, path_.filename().string());
    // A failed read passes a size of 0, so its kind follows from the name alone.
    auto kind = FileViewerRouting::kind(path_, read.status == FileRead::Status::ok ? read.totalSize : 0);
    // The first update always reports a change and fixes openedKind_, which later updates leave as
    // it is.
    if (!loaded_) {
        openedKind_ = kind;
        currentKind_ = kind;
        text_ = std::move(text);
        loaded_ = true;
        return true;
    }
    // Identical rendered text returns false before currentKind_ is touched, so a size change that
    // alters only the kind is not recorded.
    if (text == text_) return false;
    text_ = std::move(text);
    currentKind_ = kind;
    return true;
}

} // namespace korvid
