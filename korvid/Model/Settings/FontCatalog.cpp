/*
 * Decides where a font family comes from by textual prefix checks on its file's path, orders
 * entries with NameOrder, and builds the picker's filtered offer. pickerGroups makes one pass over
 * the catalogue per Source, in the order bundled, user, system. The result therefore comes out in
 * that group order while keeping the catalogue's order within each group.
 */
#include "korvid/Model/Settings/FontCatalog.h"

#include "korvid/Model/Files/NameOrder.h"
#include "korvid/Model/Settings/FontDefaults.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace korvid {

namespace {

namespace fs = std::filesystem;

// `path` lies inside `folder` (compared as text, component by component).
bool isInside(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) return false;
    // Appending an empty component adds a trailing separator, so folder "/f" gives the prefix
    // "/f/" and "/f2/a.ttf" does not match. Paths are not normalised, so "/f/../g" still counts as
    // inside "/f".
    const std::string prefix = (folder / "").string();
    return path.string().starts_with(prefix);
}

icu::UnicodeString folded(std::string_view text) {
    // ICU case folding, so the search ignores case beyond ASCII letters as well.
    auto out = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    out.foldCase();
    return out;
}

} // namespace

FontCatalog::Source FontCatalog::sourceFor(std::string_view family, const fs::path& path,
                                           const Places& places) {
    // The icon family is tested before its path, so it stays bundled wherever its file lives, or
    // when the path is unknown.
    if (family == FontDefaults::icons) return Source::bundled;
    if (path.empty()) return Source::system;
    if (isInside(path, places.downloads) || isInside(path, places.bundled)) return Source::bundled;
    // The home-relative folders are skipped when home is empty, since empty / ".fonts" would be
    // the relative ".fonts". The machine-wide folder is checked either way.
    if ((!places.home.empty() &&
         (isInside(path, places.home / ".local/share/fonts") || isInside(path, places.home / ".fonts"))) ||
        isInside(path, "/usr/local/share/fonts"))
        return Source::user;
    return Source::system;
}

void FontCatalog::sort(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return NameOrder::less(a.family, b.family); });
}

std::vector<FontCatalog::Group> FontCatalog::pickerGroups(const std::vector<Entry>& catalog,
                                                          const std::vector<std::string>& fonts,
                                                          std::string_view search) {
    const icu::UnicodeString needle = folded(search);
    std::vector<Group> groups;
    for (Source source : {Source::bundled, Source::user, Source::system}) {
        Group group{source, {}};
        for (const auto& entry : catalog) {
            if (entry.source != source) continue;
            // Exact, case-sensitive match against the user's list.
            if (std::find(fonts.begin(), fonts.end(), entry.family) != fonts.end()) continue;
            // indexOf returns a negative value when the needle is absent. The needle is folded
            // once; each family is folded on each of its checks.
            if (!search.empty() && folded(entry.family).indexOf(needle) < 0) continue;
            group.entries.push_back(&entry);
        }
        // The loop sets the group order, not the enum's values.
        if (!group.entries.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

const FontCatalog::Entry* FontCatalog::find(const std::vector<Entry>& catalog, std::string_view family) {
    for (const auto& entry : catalog)
        if (entry.family == family) return &entry;
    return nullptr;
}

} // namespace korvid
