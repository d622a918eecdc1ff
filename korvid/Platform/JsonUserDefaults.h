#pragma once
// User defaults kept in a small JSON file in the channel's configuration
// folder.  Every change is written through at once (atomically, keys
// sorted).  A file that exists but is not a JSON object is never
// overwritten: the values then live in memory only, and the problem is
// logged once.

#include "korvid/Model/Settings/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>

namespace korvid {

class JsonUserDefaults : public UserDefaults {
public:
    static constexpr std::string_view fileName = "defaults.json";

    explicit JsonUserDefaults(std::filesystem::path file);
    // The running channel's store: configDir / "defaults.json".
    static std::filesystem::path defaultPath();

    using UserDefaults::boolValue;
    std::optional<bool> boolValue(std::string_view key) const override;
    std::optional<std::int64_t> intValue(std::string_view key) const override;
    std::optional<double> doubleValue(std::string_view key) const override;
    std::optional<std::string> stringValue(std::string_view key) const override;

    void setBool(std::string_view key, bool value) override;
    void setInt(std::string_view key, std::int64_t value) override;
    void setDouble(std::string_view key, double value) override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

    // Whether changes reach the file.
    bool isWritable() const;

private:
    const nlohmann::json* find(std::string_view key) const;
    void store(std::string_view key, nlohmann::json value);
    void persist();

    std::filesystem::path file_;
    mutable std::mutex lock_;
    nlohmann::json values_ = nlohmann::json::object();
    bool writable_ = true;
};

} // namespace korvid
