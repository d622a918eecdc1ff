/*
 * On the dev channel, copies the listed release config files into the dev config folder, but only
 * when that folder does not exist yet. It then logs the names copied.
 */
#include "korvid/Model/Support/DevChannelSeed.h"

#include "korvid/Model/Support/AppLog.h"

namespace korvid {

void DevChannelSeed::runAtLaunch() {
    runAtLaunch(Brand::channel(), Brand::userPaths());
}

void DevChannelSeed::runAtLaunch(Brand::Channel channel, const Brand::UserPaths& paths) {
    if (channel != Brand::Channel::dev) return;
    auto destination = Brand::configDir(Brand::Channel::dev, paths);
    // Once the dev folder exists, seedConfigDir copies nothing, so seeding happens only on the
    // first start.
    auto copied = seedConfigDir(Brand::configDir(Brand::Channel::release, paths), destination);
    if (copied.empty()) return;
    std::string names;
    for (const auto& name : copied)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    appLog("migration: 배포판 설정 시드 → " + destination.string() + " [" + names + "]");
}

std::vector<std::string> DevChannelSeed::seedConfigDir(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
    std::vector<std::string> copied;
    std::error_code error;
    if (!std::filesystem::is_directory(from, error)) return copied;
    // Uses symlink_status, so even a dangling link at `to` counts as present and blocks seeding.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) return copied;
    std::filesystem::create_directories(to, error);
    for (auto name : files) {
        auto source = from / name;
        if (!std::filesystem::is_regular_file(source, error)) continue;
        // copy_file with default options fails rather than overwrite; failed copies are left out
        // of the result.
        if (std::filesystem::copy_file(source, to / name, error)) copied.emplace_back(name);
    }
    return copied;
}

} // namespace korvid
