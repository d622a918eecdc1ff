#pragma once
// JSON files: the application's own are written pretty-printed with sorted
// keys (so that they diff well and read the same after every save); files
// of the user's that we edit keep their key order.  Everything is read
// without exceptions and with a bound on nesting, so that a hostile file
// can neither exhaust the stack nor make us write something many times its
// size.

#include "korvid/Model/Support/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class JsonFile final {
public:
    // Deeper arrays and objects are refused.
    static constexpr int maxDepth = 256;

    // Two-space indentation, a final line feed; keys sorted (json) or in
    // their order (ordered_json).  Invalid UTF-8 in strings is replaced
    // rather than failing the write.
    static std::string pretty(const nlohmann::json& value);
    static std::string pretty(const nlohmann::ordered_json& value);

    // Nothing when the text is not JSON or is nested deeper than maxDepth.
    static std::optional<nlohmann::json> parse(std::string_view text);

    // For files that are read, edited and written back: why the text cannot
    // be, or nothing when it can.  Beyond parse's rules, every number must
    // come back with its value when written again (a 30-digit integer would
    // not).  A leading byte-order mark is allowed (the writer keeps it).
    static std::optional<std::string> editProblem(std::string_view text);
    // The value, keys in the order written; nothing when editProblem().
    static std::optional<nlohmann::ordered_json> parseForEditing(std::string_view text);

    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

    struct ReadResult {
        AtomicFile::ReadStatus status = AtomicFile::ReadStatus::failed;
        std::optional<nlohmann::json> value; // nothing when unreadable or not JSON
        std::string error;
    };
    // Regular files only; never blocks on a FIFO.
    static ReadResult read(const std::filesystem::path& file,
                           std::size_t maxBytes = AtomicFile::defaultReadLimit);

    // Creates the folder when missing, then writes atomically.
    static AtomicFile::WriteResult write(const std::filesystem::path& file, const nlohmann::json& value);
};

} // namespace korvid
