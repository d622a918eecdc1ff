/*
 * Loads and saves the session snapshot at one path through AtomicFile. load moves an unreadable or
 * undecodable file aside under a timestamped name. If that rename fails, saveBlocked_ is set and
 * every later save is refused, so the bad file stays where it is.
 */
#include "korvid/Model/Workspace/SessionSnapshotFile.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/AtomicFile.h"

#include <ctime>

namespace korvid {

std::optional<SessionSnapshot> SessionSnapshotFile::load(std::chrono::system_clock::time_point now) {
    auto read = AtomicFile::read(path_);
    // A missing file is an ordinary first start and is not set aside.
    if (read.status == AtomicFile::ReadStatus::missing) return std::nullopt;
    if (!read.ok()) {
        // An empty read error is replaced with a generic reason for the log.
        setAside(read.error.empty() ? "unreadable" : read.error, now);
        return std::nullopt;
    }
    auto decoded = SessionSnapshot::decode(read.data);
    if (!decoded.snapshot) {
        setAside(decoded.error, now);
        return std::nullopt;
    }
    return std::move(decoded.snapshot);
}

bool SessionSnapshotFile::save(const SessionSnapshot& snapshot) {
    if (saveBlocked_) return false;
    std::error_code ignored;
    // Errors creating the folder are ignored; they surface as a failed write below.
    std::filesystem::create_directories(path_.parent_path(), ignored);
    auto written = AtomicFile::write(path_, snapshot.encode(), 0600);
    if (!written) appLog("session save failed: " + written.error);
    return written.ok;
}

std::string SessionSnapshotFile::asideName(const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point time) {
    // Formats in UTC with gmtime_r as <name>.bad-YYYYMMDDTHHMMSSZ, whose 16-character stamp fits
    // the 32-byte buffer.
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return file.filename().string() + ".bad-" + stamp;
}

void SessionSnapshotFile::setAside(const std::string& reason, std::chrono::system_clock::time_point now) {
    // When this name exists, checked with symlink_status so even a dangling link counts, the loop
    // tries suffixes -2, -3 and so on until a free name appears.
    auto aside = path_.parent_path() / asideName(path_, now);
    // Never replace an earlier copy set aside in the same second.
    for (int n = 2; std::filesystem::symlink_status(aside).type() != std::filesystem::file_type::not_found;
         ++n)
        aside = path_.parent_path() / (asideName(path_, now) + "-" + std::to_string(n));
    std::error_code error;
    // The error code is captured rather than thrown, so a failed rename is logged and blocks
    // saving instead of ending the load.
    std::filesystem::rename(path_, aside, error);
    if (error) {
        saveBlocked_ = true;
        appLog("session snapshot unreadable (" + reason +
               ") and could not be moved aside: " + error.message() + "; not saving this session");
        return;
    }
    appLog("session snapshot unreadable (" + reason + "), moved aside to " + aside.filename().string());
}

} // namespace korvid
