#pragma once
// Whole-file reads with a size bound, and atomic replacement of a file.
// Neither throws: results carry the outcome.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class AtomicFile final {
public:
    enum class ReadStatus { ok, missing, tooLarge, failed };

    struct ReadResult {
        ReadStatus status = ReadStatus::failed;
        std::string data;
        std::string error; // set when status is failed or tooLarge
        bool ok() const { return status == ReadStatus::ok; }
    };

    struct WriteResult {
        bool ok = false;
        std::string error;
        explicit operator bool() const { return ok; }
    };

    static constexpr std::size_t defaultReadLimit = 16 * 1024 * 1024;

    // A file larger than maxBytes is not read at all (tooLarge); anything but
    // a regular file (a FIFO, a device) fails without blocking.
    static ReadResult read(const std::filesystem::path& path, std::size_t maxBytes = defaultReadLimit);

    // Writes a temporary file in the same folder, flushes it to disk and
    // renames it over the target, so a reader sees the old or the new
    // content, never a mix.  An existing file keeps its permission bits; a
    // symbolic link keeps pointing where it did (its target is replaced).
    // On failure the old file is untouched and the temporary file removed.
    // With `mode`, the new file gets exactly those permission bits instead
    // (set before any data is written).
    static WriteResult write(const std::filesystem::path& path, std::string_view data,
                             std::optional<unsigned> mode = std::nullopt);
};

} // namespace korvid
