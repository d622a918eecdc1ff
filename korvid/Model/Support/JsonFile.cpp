#include "korvid/Model/Support/JsonFile.h"

namespace korvid {

std::string JsonFile::pretty(const nlohmann::json& value) {
    // nlohmann::json keeps object members in a std::map, so keys come out
    // sorted.
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<nlohmann::json> JsonFile::parse(std::string_view text) {
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

JsonFile::ReadResult JsonFile::read(const std::filesystem::path& file, std::size_t maxBytes) {
    ReadResult result;
    auto read = AtomicFile::read(file, maxBytes);
    result.status = read.status;
    result.error = read.error;
    if (!read.ok()) return result;
    result.value = parse(read.data);
    if (!result.value) result.error = "not JSON: " + file.string();
    return result;
}

AtomicFile::WriteResult JsonFile::write(const std::filesystem::path& file, const nlohmann::json& value) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return AtomicFile::write(file, pretty(value));
}

} // namespace korvid
