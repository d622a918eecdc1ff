/*
 * Compares a name exactly and case-sensitively against a fixed list of ten folder and file names;
 * isLeftOut in the header adds hidden names.
 */
#include "korvid/Model/Files/FileTreeFilter.h"

#include <array>

namespace korvid::FileTreeFilter {

bool isExcludedName(std::string_view name) {
    static constexpr std::array<std::string_view, 10> excludedNames = {
        ".git",  "node_modules", ".build", ".DS_Store", "__pycache__",
        ".venv", "venv",         "dist",   ".next",     ".cache"};
    for (auto excluded : excludedNames)
        if (name == excluded) return true;
    return false;
}

} // namespace korvid::FileTreeFilter
