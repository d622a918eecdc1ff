#pragma once
// The installed font families as the settings window lists them: what each
// is good for (monospaced, Hangul, icons) and where it comes from.  The
// catalogue itself is read from the font configuration by the platform
// layer; the rules that classify, order and filter it live here.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class FontCatalog final {
public:
    // Ordered by value: the picker shows the groups in this order.
    enum class Source : std::uint8_t { bundled = 0, user = 1, system = 2 };

    struct Entry {
        std::string family;
        bool isMonospace = false;
        bool hasHangul = false;
        bool hasIcons = false;
        bool isBundled = false; // source is bundled (shipped or downloaded)
        Source source = Source::system;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Where the fonts of each source live.
    struct Places {
        std::filesystem::path downloads; // the download folder
        std::filesystem::path bundled;   // the fonts shipped with the application
        std::filesystem::path home;
    };

    // The source of a family whose first face is the file `path` (empty
    // when unknown): the icon font is always bundled; files in the download
    // or shipped folders are bundled; files in the user's font folders
    // (~/.local/share/fonts, ~/.fonts) or the machine's local one
    // (/usr/local/share/fonts) are the user's; anything else is the system's.
    static Source sourceFor(std::string_view family, const std::filesystem::path& path, const Places& places);

    // Sorts stably by family, case-insensitively in the user's locale.
    static void sort(std::vector<Entry>& entries);

    struct Group {
        Source source;
        std::vector<const Entry*> entries;
    };
    // The picker's offer: the entries not already in `fonts`, containing
    // `search` (ignoring case; not trimmed) when it is not empty, grouped
    // by source in source order, the catalogue's order kept within a group;
    // empty groups left out.  The pointers point into `catalog`.
    static std::vector<Group> pickerGroups(const std::vector<Entry>& catalog,
                                           const std::vector<std::string>& fonts, std::string_view search);

    // The entry of that family, or null.
    static const Entry* find(const std::vector<Entry>& catalog, std::string_view family);
};

} // namespace korvid
