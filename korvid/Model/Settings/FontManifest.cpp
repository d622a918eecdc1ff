// Decoding the font manifest resource (FontManifest is declared with the
// installer that uses it).
#include "korvid/Model/Settings/FontInstaller.h"

#include <nlohmann/json.hpp>

namespace korvid {

namespace {

using Json = nlohmann::json;

// Every key is required, with its type.
bool has(const Json& object, const char* key, Json::value_t type) {
    auto it = object.find(key);
    if (it == object.end()) return false;
    // Unsigned is required for "bytes", so negative or fractional values fail.
    if (type == Json::value_t::number_unsigned) return it->is_number_unsigned();
    return it->type() == type;
}

} // namespace

std::optional<FontManifest> FontManifest::decode(std::string_view text) {
    // With exceptions off, malformed JSON gives a discarded value instead of throwing.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !has(json, "site", Json::value_t::string) ||
        !has(json, "packages", Json::value_t::array))
        return std::nullopt;
    FontManifest manifest;
    manifest.site = json["site"].get<std::string>();
    // One malformed package or file rejects the whole manifest, not just that entry. Unknown keys
    // are ignored.
    for (const auto& p : json["packages"]) {
        if (!p.is_object() || !has(p, "family", Json::value_t::string) ||
            !has(p, "license", Json::value_t::string) || !has(p, "files", Json::value_t::array))
            return std::nullopt;
        FontPackage package{p["family"].get<std::string>(), p["license"].get<std::string>(), {}};
        for (const auto& f : p["files"]) {
            if (!f.is_object() || !has(f, "name", Json::value_t::string) ||
                !has(f, "sha256", Json::value_t::string) ||
                !has(f, "bytes", Json::value_t::number_unsigned) || !has(f, "origin", Json::value_t::string))
                return std::nullopt;
            package.files.push_back({f["name"].get<std::string>(), f["sha256"].get<std::string>(),
                                     f["bytes"].get<std::uint64_t>(), f["origin"].get<std::string>()});
        }
        // Duplicate families are all kept in order; package() returns the first.
        manifest.packages.push_back(std::move(package));
    }
    return manifest;
}

} // namespace korvid
