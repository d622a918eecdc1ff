/*
 * Keeps every default in one in-memory JSON object guarded by lock_. The object is loaded once in
 * the constructor, and persist writes the whole object back after each real change. Getters return
 * a value only when its JSON type matches. All setters funnel through store, which skips the write
 * when nothing changed. writable_ is decided only at load and gates every write.
 */
#include "korvid/Platform/JsonUserDefaults.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Model/Support/JsonFile.h"

#include <cmath>

namespace korvid {

namespace {

// The most bytes the reader is asked to accept: 1024 × 1024, one MiB.
constexpr std::size_t readLimit = 1024 * 1024;

} // namespace

JsonUserDefaults::JsonUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    auto read = JsonFile::read(file_, readLimit);
    // A missing file leaves the empty object with writing on, so the first change creates the
    // file.
    if (read.status == AtomicFile::ReadStatus::missing) return;
    if (read.value && read.value->is_object()) {
        values_ = std::move(*read.value);
        return;
    }
    // Unreadable content or a top level that is not an object keeps the file untouched; later
    // changes live only in memory.
    writable_ = false;
    appLog("defaults: 읽기 실패, 파일을 덮어쓰지 않음 " +
           (read.error.empty() ? "not a JSON object: " + file_.string() : read.error));
}

std::filesystem::path JsonUserDefaults::defaultPath() {
    return Brand::configDir() / fileName;
}

bool JsonUserDefaults::isWritable() const {
    std::lock_guard guard(lock_);
    return writable_;
}

// Callers must already hold lock_; this does not lock by itself.
const nlohmann::json* JsonUserDefaults::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

std::optional<bool> JsonUserDefaults::boolValue(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto value = find(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> JsonUserDefaults::intValue(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto value = find(key);
    // Requires an integer: a stored 2.5 yields nothing here, while doubleValue reads a stored 3 as
    // 3.0.
    if (!value || !value->is_number_integer()) return std::nullopt;
    return value->get<std::int64_t>();
}

std::optional<double> JsonUserDefaults::doubleValue(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto value = find(key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<std::string> JsonUserDefaults::stringValue(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto value = find(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

void JsonUserDefaults::setBool(std::string_view key, bool value) {
    store(key, value);
}
void JsonUserDefaults::setInt(std::string_view key, std::int64_t value) {
    store(key, value);
}

void JsonUserDefaults::setDouble(std::string_view key, double value) {
    // JSON has no infinities or NaN; such a value would be written as null.
    if (!std::isfinite(value)) return;
    store(key, value);
}

void JsonUserDefaults::setString(std::string_view key, std::string_view value) {
    store(key, std::string(value));
}

void JsonUserDefaults::remove(std::string_view key) {
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    // Removing a key that is absent causes no write.
    if (it == values_.end()) return;
    values_.erase(it);
    persist();
}

void JsonUserDefaults::store(std::string_view key, nlohmann::json value) {
    std::lock_guard guard(lock_);
    // operator[] inserts null for a new key. A setter never passes null, so the comparison then
    // differs and the new key is written.
    auto& slot = values_[std::string(key)];
    if (slot == value) return;
    slot = std::move(value);
    persist();
}

// Both callers hold lock_, so file writes are serialized with each other and with reads.
void JsonUserDefaults::persist() {
    if (!writable_) return;
    auto written = JsonFile::write(file_, values_);
    if (!written) appLog("defaults: 저장 실패 " + written.error);
}

} // namespace korvid
