#pragma once
// The coding agent's own settings file (~/.claude/settings.json), which the
// application edits in two keys ("hooks" and "statusLine").  The file is the
// user's: only a file that does not exist counts as empty; one that exists
// but cannot be read, is not a JSON object, or would not come back as the
// user wrote it (nesting deeper than JsonFile::maxDepth, numbers that
// cannot be written again unchanged) is never written, and neither is a
// link that points nowhere.  What is written keeps the user's key order and
// byte-order mark.  Before the first change the original bytes are copied
// once to a backup that is never overwritten, and every write is atomic,
// keeps the file's mode and goes through a link to the file it names.

#include "korvid/Model/Support/AtomicFile.h"
#include "korvid/Model/Support/Brand.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class AgentSettingsFile {
public:
    // home + "/.claude/settings.json"
    static std::filesystem::path defaultPath(const std::filesystem::path& home);
    static std::filesystem::path defaultPath() { return defaultPath(Brand::userPaths().home); }
    // The settings path with "." + channel name + "-backup" appended
    // ("settings.json.korvid-backup").
    static std::filesystem::path backupPath(const std::filesystem::path& settings, Brand::Channel channel);

    // Keys stay in the order the user wrote them.
    using Json = nlohmann::ordered_json;

    // Above any real settings file; a larger one is left alone.
    static constexpr std::size_t readLimit = 8 * 1024 * 1024;

    enum class Status {
        ok,
        missing,
        unreadable,   // not a regular file, too large, or a read error
        notAnObject,  // not JSON, or not an object
        notEditable,  // JSON that would not survive being written again
        danglingLink, // a symbolic link to nothing
    };
    // "ok", "missing", "unreadable", "notAnObject", "notEditable", "danglingLink"
    static std::string_view code(Status status);

    struct Loaded {
        Status status = Status::unreadable;
        // An empty object when missing; the parsed object when ok.
        Json settings = Json::object();
        std::string bytes; // the file's content as read
        bool byteOrderMark = false;
        std::string error; // why, when not ok or missing
        bool writable() const { return status == Status::ok || status == Status::missing; }
    };

    AgentSettingsFile(std::filesystem::path path, std::filesystem::path backup)
        : path_(std::move(path)), backup_(std::move(backup)) {}

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& backup() const { return backup_; }

    Loaded load() const;

    // Writes `settings` (pretty-printed, sorted keys) in place of what
    // `loaded` read, after making the one-time backup of an existing file.
    // Refuses a `loaded` that is not writable, and writes nothing when a
    // backup is due but cannot be made.
    AtomicFile::WriteResult save(const Loaded& loaded, const Json& settings) const;

private:
    bool ensureBackup(const Loaded& loaded, std::string& error) const;

    std::filesystem::path path_;
    std::filesystem::path backup_;
};

} // namespace korvid
