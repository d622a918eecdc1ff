#pragma once
// Which build channel is running and where its per-user files live.  The
// release and development builds can run side by side on one account, so
// every file, directory and user-defaults key of the application is derived
// from the channel here.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class Brand final {
public:
    enum class Channel { dev, release };

    // Build information, as key/value texts ("KorvidChannel",
    // "CFBundleIdentifier", "KorvidVersion").
    using InfoDictionary = std::map<std::string, std::string, std::less<>>;

    // The user's directories, read from the environment once; tests build
    // their own.
    struct UserPaths {
        std::filesystem::path home;
        std::filesystem::path xdgConfigHome; // empty unless set to an absolute path
        static UserPaths fromEnvironment();
    };

    static constexpr std::string_view releaseIdentifier = "dev.pelmor.korvid";
    static constexpr std::string_view devIdentifier = "dev.pelmor.korvid-dev";
    static constexpr std::string_view site = "https://korvid.pelmor.dev";

    // An absent dictionary means the build carries no information: dev.
    static Channel detectChannel(const InfoDictionary* info);

    // What this build is: the channel the build setting KORVID_CHANNEL
    // chose ("KorvidChannel": "release" unless configured otherwise; the
    // dev preset says "dev") and the version ("KorvidVersion").
    static InfoDictionary buildInfo();
    // buildInfo()'s version.
    static std::string version();
    // "korvid 0.1.0 (release)": the version and the running channel.
    static std::string versionLine();

    // Hands the build information to the process before the first use of
    // channel(); returns false (and changes nothing) when the channel is
    // already fixed.  Without it buildInfo() is used.  Tests pin the channel
    // they need with it.
    static bool useInfoDictionary(const InfoDictionary& info);

    // Detected at first use and fixed for the life of the process.
    static Channel channel();

    static std::string_view code(Channel c) { return c == Channel::dev ? "dev" : "release"; }
    static std::optional<Channel> channelFromCode(std::string_view code);
    static std::string_view channelName(Channel c) { return c == Channel::dev ? "korvid-dev" : "korvid"; }
    static std::string_view displayName(Channel c) { return c == Channel::dev ? "Korvid Dev" : "Korvid"; }

    static std::filesystem::path configDir(Channel c, const UserPaths& paths);
    static std::filesystem::path stateDir(Channel c, const UserPaths& paths);
    static std::string defaultsPrefix(Channel c) { return std::string(channelName(c)) + "."; }

    // The running process's values.
    static const UserPaths& userPaths();
    static std::string_view channelName() { return channelName(channel()); }
    static std::string_view displayName() { return displayName(channel()); }
    static const std::filesystem::path& configDir();
    static const std::filesystem::path& stateDir();
    static const std::string& defaultsPrefix();
};

} // namespace korvid
