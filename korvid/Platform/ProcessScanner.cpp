/*
 * Reads the proc tree under root_ with plain POSIX calls: snapshot lists the numeric entries and
 * parses each one's "stat" into pid, parent pid and name; argv joins the "exe" link with the
 * NUL-separated "cmdline"; currentDirectory reads the "cwd" link. Every read is capped, by
 * readBounded or a fixed readlink buffer, and any failure empties that one answer instead of
 * raising. Text from the kernel passes through text::repairUtf8 before it is returned.
 */
#include "korvid/Platform/ProcessScanner.h"

#include "korvid/Model/Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

// Reads at most `limit` bytes; /proc files report a size of 0, so the size
// cannot be asked first.
std::optional<std::string> readBounded(const std::filesystem::path& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buffer[4096];
    while (data.size() < limit) {
        // Each read asks for no more than the room left, so data never passes limit; a longer file
        // is cut, e.g. a 300 KiB cmdline yields its first 262144 bytes.
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - data.size()));
        // A signal interrupted the read before any data came; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return data;
}

std::optional<std::string> readLink(const std::filesystem::path& path) {
    // Linux paths are at most PATH_MAX (4096) bytes; one more byte tells a
    // truncated answer apart.
    char buffer[4097];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink adds no terminating NUL, so the length comes from n; n equal to the buffer size
    // means the target may be cut, and it is refused rather than returned short.
    if (n < 0 || std::size_t(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, std::size_t(n));
}

std::optional<std::int32_t> parsePid(std::string_view text) {
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text and values of zero or below are refused, so entries such as "self", ".", ".."
    // or "12a" are skipped.
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

} // namespace

ProcessScanner::ProcessScanner(std::filesystem::path procRoot) : root_(std::move(procRoot)) {}

std::filesystem::path ProcessScanner::processDir(std::int32_t pid) const {
    return root_ / std::to_string(pid);
}

std::optional<ProcInfo> ProcessScanner::readStat(std::int32_t pid) const {
    auto stat = readBounded(processDir(pid) / "stat", statLimit);
    if (!stat) return std::nullopt;
    // "pid (comm) state ppid ...": the name may itself hold spaces and
    // parentheses, so it ends at the last ")".
    std::string_view line = *stat;
    // Example: "42 (a b) c) S 7 ..." gives open at index 3 and close at the ")" after c, so the
    // name is "a b) c", rest is " S 7 ...", and after removing three characters the parent pid
    // field is "7".
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view rest = line.substr(close + 1);
    // " S 1234 ..."
    if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
    rest.remove_prefix(3);
    auto space = rest.find(' ');
    std::int32_t ppid = 0;
    auto field = rest.substr(0, space);
    // When no space follows, substr takes the rest of the line as the field.
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ppid);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return ProcInfo{pid, ppid, text::repairUtf8(line.substr(open + 1, close - open - 1))};
}

std::vector<ProcInfo> ProcessScanner::snapshot() const {
    std::vector<ProcInfo> table;
    // A missing or unreadable root gives the empty table the header promises.
    DIR* dir = ::opendir(root_.c_str());
    if (!dir) return table;
    while (dirent* entry = ::readdir(dir)) {
        auto pid = parsePid(entry->d_name);
        if (!pid) continue;
        // A process that exits between readdir and readStat fails its read and is simply not
        // added.
        if (auto info = readStat(*pid)) table.push_back(std::move(*info));
    }
    ::closedir(dir);
    return table;
}

std::vector<std::string> ProcessScanner::argv(std::int32_t pid) const {
    std::vector<std::string> result;
    if (pid <= 0) return result;
    auto cmdline = readBounded(processDir(pid) / "cmdline", cmdlineLimit);
    // The exe link is read only when cmdline has content, so the result never holds the executable
    // alone.
    if (!cmdline || cmdline->empty()) return result;
    // An unreadable exe link leaves the list starting with argv[0].
    if (auto exe = readLink(processDir(pid) / "exe")) result.push_back(text::repairUtf8(*exe));
    std::string_view area = *cmdline;
    std::size_t start = 0;
    // Example: "vim\0-R\0\0x\0" gives "vim", "-R", "x"; the empty string between the two NULs is
    // skipped and the final NUL ends the loop, while a last argument with no NUL (cut by the
    // limit) runs to the end.
    while (start < area.size()) {
        auto end = area.find('\0', start);
        if (end == std::string_view::npos) end = area.size();
        if (end > start) result.push_back(text::repairUtf8(area.substr(start, end - start)));
        start = end + 1;
    }
    return result;
}

std::optional<std::string> ProcessScanner::currentDirectory(std::int32_t pid) const {
    if (pid <= 0) return std::nullopt;
    auto path = readLink(processDir(pid) / "cwd");
    if (!path || path->empty()) return std::nullopt;
    // The kernel marks a removed directory with this suffix; a directory that
    // really carries the name still exists.
    static constexpr std::string_view deleted = " (deleted)";
    // The stat uses the whole text, suffix included, so it succeeds only when a directory
    // literally carrying that name exists.
    if (text::endsWith(*path, deleted)) {
        struct stat info {};
        if (::stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    }
    return path;
}

} // namespace korvid
