/*
 * Decides the build channel once per process and derives the channel's directories and defaults
 * prefix from it and from the user's home and XDG paths. The channel comes from a dictionary given
 * to useInfoDictionary() or else from buildInfo(). channel() and useInfoDictionary() share
 * fixedChannel under one mutex, so whichever runs first decides. The path accessors cache in
 * function-local statics, so they keep whatever they saw on their first call.
 */
#include "korvid/Model/Support/Brand.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace korvid {

namespace {

std::mutex channelLock;
std::optional<Brand::Channel> fixedChannel;

// Asks the password database for the current user's home. The buffer is sized from sysconf, or
// 16384 bytes when no limit is reported. It returns "/" when the lookup fails or yields no
// directory.
std::filesystem::path homeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

} // namespace

Brand::UserPaths Brand::UserPaths::fromEnvironment() {
    UserPaths paths;
    const char* home = std::getenv("HOME");
    // Only an absolute HOME is used; an unset, empty or relative one falls back to the password
    // database.
    paths.home = home && home[0] == '/' ? std::filesystem::path(home) : homeFromPasswordDatabase();
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and
    // would resolve against whatever the current directory happens to be.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') paths.xdgConfigHome = xdg;
    return paths;
}

Brand::Channel Brand::detectChannel(const InfoDictionary* info) {
    if (!info) return Channel::dev;
    // A KorvidChannel of "dev" or "release" wins; any other value is ignored and the identifier
    // decides. Anything but releaseIdentifier means dev.
    if (auto it = info->find("KorvidChannel"); it != info->end())
        if (auto channel = channelFromCode(it->second)) return *channel;
    auto id = info->find("CFBundleIdentifier");
    if (id != info->end() && id->second == releaseIdentifier) return Channel::release;
    return Channel::dev;
}

std::string Brand::version() {
    auto info = buildInfo();
    auto it = info.find("KorvidVersion");
    // A missing KorvidVersion gives an empty string, so versionLine becomes "korvid  (dev)" with
    // two spaces.
    return it == info.end() ? std::string() : it->second;
}

std::string Brand::versionLine() {
    return "korvid " + version() + " (" + std::string(code(channel())) + ")";
}

std::optional<Brand::Channel> Brand::channelFromCode(std::string_view code) {
    if (code == "dev") return Channel::dev;
    if (code == "release") return Channel::release;
    return std::nullopt;
}

bool Brand::useInfoDictionary(const InfoDictionary& info) {
    std::lock_guard guard(channelLock);
    // Once channel() or an earlier call has fixed the channel, this changes nothing and returns
    // false.
    if (fixedChannel) return false;
    fixedChannel = detectChannel(&info);
    return true;
}

Brand::Channel Brand::channel() {
    std::lock_guard guard(channelLock);
    // Fixed lazily from buildInfo(); the lock makes concurrent first calls agree on one value.
    if (!fixedChannel) {
        auto info = buildInfo();
        fixedChannel = detectChannel(&info);
    }
    return *fixedChannel;
}

std::filesystem::path Brand::configDir(Channel c, const UserPaths& paths) {
    // With XDG_CONFIG_HOME=/x on dev this gives /x/korvid-dev; without it,
    // home/.config/korvid-dev.
    if (!paths.xdgConfigHome.empty()) return paths.xdgConfigHome / channelName(c);
    return paths.home / ".config" / channelName(c);
}

std::filesystem::path Brand::stateDir(Channel c, const UserPaths& paths) {
    // stateDir ignores XDG: home /h on release gives /h/.korvid.
    return paths.home / ("." + std::string(channelName(c)));
}

const Brand::UserPaths& Brand::userPaths() {
    static const UserPaths paths = UserPaths::fromEnvironment();
    return paths;
}

const std::filesystem::path& Brand::configDir() {
    // The first call fixes the channel through channel(), so a later useInfoDictionary() returns
    // false.
    static const std::filesystem::path dir = configDir(channel(), userPaths());
    return dir;
}

const std::filesystem::path& Brand::stateDir() {
    static const std::filesystem::path dir = stateDir(channel(), userPaths());
    return dir;
}

const std::string& Brand::defaultsPrefix() {
    static const std::string prefix = defaultsPrefix(channel());
    return prefix;
}

} // namespace korvid
