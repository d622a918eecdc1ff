#pragma once
// Small typed per-user settings (switches and the like), keyed by text.  The
// application's keys carry the channel prefix (Brand::defaultsPrefix()).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvid {

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Nothing when the key is absent or holds another kind of value (a
    // double reads whole numbers too).
    virtual std::optional<bool> boolValue(std::string_view key) const = 0;
    virtual std::optional<std::int64_t> intValue(std::string_view key) const = 0;
    virtual std::optional<double> doubleValue(std::string_view key) const = 0;
    virtual std::optional<std::string> stringValue(std::string_view key) const = 0;

    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setInt(std::string_view key, std::int64_t value) = 0;
    virtual void setDouble(std::string_view key, double value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void remove(std::string_view key) = 0;

    bool boolValue(std::string_view key, bool fallback) const { return boolValue(key).value_or(fallback); }
};

// Values kept in memory only; for tests and for a process that must not
// touch the disk.
class MemoryUserDefaults : public UserDefaults {
public:
    using UserDefaults::boolValue;
    std::optional<bool> boolValue(std::string_view key) const override { return get<bool>(key); }
    std::optional<std::int64_t> intValue(std::string_view key) const override {
        return get<std::int64_t>(key);
    }
    std::optional<double> doubleValue(std::string_view key) const override {
        if (auto whole = get<std::int64_t>(key)) return double(*whole);
        return get<double>(key);
    }
    std::optional<std::string> stringValue(std::string_view key) const override {
        return get<std::string>(key);
    }

    void setBool(std::string_view key, bool value) override { values_[std::string(key)] = value; }
    void setInt(std::string_view key, std::int64_t value) override { values_[std::string(key)] = value; }
    void setDouble(std::string_view key, double value) override { values_[std::string(key)] = value; }
    void setString(std::string_view key, std::string_view value) override {
        values_[std::string(key)] = std::string(value);
    }
    void remove(std::string_view key) override {
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    }

private:
    using Value = std::variant<bool, std::int64_t, double, std::string>;

    template <typename T>
    std::optional<T> get(std::string_view key) const {
        auto it = values_.find(key);
        if (it == values_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
        return std::get<T>(it->second);
    }

    std::map<std::string, Value, std::less<>> values_;
};

} // namespace korvid
