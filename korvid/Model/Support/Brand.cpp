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

std::optional<Brand::InfoDictionary> compiledInfo() {
    Brand::InfoDictionary info;
#ifdef KORVID_CHANNEL
    info["KorvidChannel"] = KORVID_CHANNEL;
#endif
#ifdef KORVID_BUNDLE_IDENTIFIER
    info["CFBundleIdentifier"] = KORVID_BUNDLE_IDENTIFIER;
#endif
    if (info.empty()) return std::nullopt;
    return info;
}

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
    paths.home = home && home[0] == '/' ? std::filesystem::path(home) : homeFromPasswordDatabase();
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and
    // would resolve against whatever the current directory happens to be.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') paths.xdgConfigHome = xdg;
    return paths;
}

Brand::Channel Brand::detectChannel(const InfoDictionary* info) {
    if (!info) return Channel::dev;
    if (auto it = info->find("KorvidChannel"); it != info->end())
        if (auto channel = channelFromCode(it->second)) return *channel;
    auto id = info->find("CFBundleIdentifier");
    if (id != info->end() && id->second == releaseIdentifier) return Channel::release;
    return Channel::dev;
}

std::optional<Brand::Channel> Brand::channelFromCode(std::string_view code) {
    if (code == "dev") return Channel::dev;
    if (code == "release") return Channel::release;
    return std::nullopt;
}

bool Brand::useInfoDictionary(const InfoDictionary& info) {
    std::lock_guard guard(channelLock);
    if (fixedChannel) return false;
    fixedChannel = detectChannel(&info);
    return true;
}

Brand::Channel Brand::channel() {
    std::lock_guard guard(channelLock);
    if (!fixedChannel) {
        auto info = compiledInfo();
        fixedChannel = detectChannel(info ? &*info : nullptr);
    }
    return *fixedChannel;
}

std::filesystem::path Brand::configDir(Channel c, const UserPaths& paths) {
    if (!paths.xdgConfigHome.empty()) return paths.xdgConfigHome / channelName(c);
    return paths.home / ".config" / channelName(c);
}

std::filesystem::path Brand::stateDir(Channel c, const UserPaths& paths) {
    return paths.home / ("." + std::string(channelName(c)));
}

const Brand::UserPaths& Brand::userPaths() {
    static const UserPaths paths = UserPaths::fromEnvironment();
    return paths;
}

const std::filesystem::path& Brand::configDir() {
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
