/*
 * Reads and writes the agent's settings file, and refuses to write any file it could not load
 * faithfully. load sorts the file into a Status and keeps its raw bytes, its byte-order mark and
 * the parsed object. save accepts only a loaded result whose status is ok or missing. Before
 * replacing an ok file it copies the loaded bytes once to the backup, then writes atomically with
 * the mark restored.
 */
#include "korvid/Model/Agent/AgentSettingsFile.h"

#include "korvid/Model/Support/JsonFile.h"
#include "korvid/Model/Support/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

// Loops because write may write only part of the data. EINTR is retried, and a zero-byte write
// counts as failure so the loop cannot spin.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

std::filesystem::path AgentSettingsFile::defaultPath(const std::filesystem::path& home) {
    return home / ".claude" / "settings.json";
}

std::filesystem::path AgentSettingsFile::backupPath(const std::filesystem::path& settings,
                                                    Brand::Channel channel) {
    auto path = settings;
    path += "." + std::string(Brand::channelName(channel)) + "-backup";
    return path;
}

std::string_view AgentSettingsFile::code(Status status) {
    switch (status) {
    case Status::ok: return "ok";
    case Status::missing: return "missing";
    case Status::unreadable: return "unreadable";
    case Status::notAnObject: return "notAnObject";
    case Status::notEditable: return "notEditable";
    case Status::danglingLink: return "danglingLink";
    }
    // Reached only for a value outside the enumerators.
    return "unreadable";
}

AgentSettingsFile::Loaded AgentSettingsFile::load() const {
    Loaded loaded;
    auto read = RegularFile::load(path_, readLimit);
    if (read.status == RegularFile::Status::missing) {
        struct stat link {};
        // lstat, not stat: a link whose target does not exist reads as missing, but it is still
        // there itself.
        if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // Writing would create a file wherever the link points.
            std::error_code ignored;
            loaded.status = Status::danglingLink;
            loaded.error = path_.string() + " is a symbolic link to " +
                           std::filesystem::read_symlink(path_, ignored).string() + ", which does not exist";
            return loaded;
        }
        loaded.status = Status::missing;
        return loaded;
    }
    if (!read.ok()) {
        loaded.status = Status::unreadable;
        loaded.error = read.error;
        return loaded;
    }
    loaded.bytes = std::move(read.data);
    // The mark is noted before the checks so save can put it back in front of the re-serialised
    // text.
    loaded.byteOrderMark = std::string_view(loaded.bytes).starts_with(JsonFile::byteOrderMark);
    // editProblem runs before parsing, so JSON that would not come back unchanged is refused even
    // when it parses as an object.
    if (auto problem = JsonFile::editProblem(loaded.bytes)) {
        // Text that is not JSON at all stays "not an object"; JSON we could
        // read but not write back faithfully is told apart.
        loaded.status = problem->starts_with("not JSON") ? Status::notAnObject : Status::notEditable;
        loaded.error = path_.string() + ": " + *problem;
        return loaded;
    }
    auto value = JsonFile::parseForEditing(loaded.bytes);
    if (!value || !value->is_object()) {
        loaded.status = Status::notAnObject;
        loaded.error = path_.string() + " is not a JSON object";
        return loaded;
    }
    loaded.settings = std::move(*value);
    loaded.status = Status::ok;
    return loaded;
}

bool AgentSettingsFile::ensureBackup(const Loaded& loaded, std::string& error) const {
    // Only an ok file gets a backup; a missing file has no bytes, and the other statuses never
    // reach a write.
    if (loaded.status != Status::ok) return true; // nothing to keep
    // O_EXCL: an existing backup is the user's original and is never
    // replaced, even by a second process racing us.
    int fd = ::open(backup_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return true;
        error = "backup " + backup_.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, loaded.bytes) && ::fsync(fd) == 0;
    // The copy is no more readable than the original (settings may hold
    // keys and tokens).
    struct stat original {};
    // Masking with 0600 keeps at most the owner's read and write bits: an original of 0644 gives
    // 0600, one of 0400 gives 0400.
    if (ok && ::stat(path_.c_str(), &original) == 0) ::fchmod(fd, original.st_mode & 0600);
    // Saved before close can overwrite errno, so the message names the first failure.
    int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        error = "backup " + backup_.string() + ": " + std::strerror(saved);
        ::unlink(backup_.c_str());
    }
    return ok;
}

AtomicFile::WriteResult AgentSettingsFile::save(const Loaded& loaded, const Json& settings) const {
    AtomicFile::WriteResult result;
    if (!loaded.writable()) {
        result.error = "refusing to replace unreadable settings " + path_.string();
        return result;
    }
    if (!ensureBackup(loaded, result.error)) return result;
    std::string text = JsonFile::pretty(settings);
    // Restores the byte-order mark the file had, so the user's encoding marker survives the edit.
    if (loaded.byteOrderMark) text.insert(0, JsonFile::byteOrderMark);
    std::error_code ignored;
    // Creates ~/.claude when the file was missing along with its folder; a failure here is ignored
    // and left to show up in the write.
    std::filesystem::create_directories(path_.parent_path(), ignored);
    return AtomicFile::write(path_, text);
}

} // namespace korvid
