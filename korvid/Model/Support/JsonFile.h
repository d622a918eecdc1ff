#pragma once
// JSON files the application owns: written pretty-printed with sorted keys
// (so that they diff well and read the same after every save), atomically;
// read without exceptions.

#include "korvid/Model/Support/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class JsonFile final {
public:
    // Two-space indentation, keys in sorted order, a final line feed.
    // Invalid UTF-8 in strings is replaced rather than failing the write.
    static std::string pretty(const nlohmann::json& value);

    // Nothing when the text is not JSON.
    static std::optional<nlohmann::json> parse(std::string_view text);

    struct ReadResult {
        AtomicFile::ReadStatus status = AtomicFile::ReadStatus::failed;
        std::optional<nlohmann::json> value; // nothing when unreadable or not JSON
        std::string error;
    };
    static ReadResult read(const std::filesystem::path& file,
                           std::size_t maxBytes = AtomicFile::defaultReadLimit);

    // Creates the folder when missing, then writes atomically.
    static AtomicFile::WriteResult write(const std::filesystem::path& file, const nlohmann::json& value);
};

} // namespace korvid
