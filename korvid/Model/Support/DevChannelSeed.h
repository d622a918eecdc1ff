#pragma once
// The development build's first start copies the release build's settings,
// once, so that it starts where the user already is.

#include "korvid/Model/Support/Brand.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class DevChannelSeed final {
public:
    static constexpr std::array<std::string_view, 2> files = {"config.toml", "session.json"};

    // For the running process; does nothing on the release channel.
    static void runAtLaunch();
    static void runAtLaunch(Brand::Channel channel, const Brand::UserPaths& paths);

    // Copies the files that exist in `from` into `to`, but only when `from`
    // exists and `to` does not.  Returns the names copied.
    static std::vector<std::string> seedConfigDir(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);
};

} // namespace korvid
