#pragma once
// Which names the file tree and the file index leave out: version-control and
// build-output folders by their exact name, and every hidden name.

#include <string_view>

namespace korvid::FileTreeFilter {

// ".git", "node_modules", ".build", ".DS_Store", "__pycache__", ".venv",
// "venv", "dist", ".next", ".cache": matched exactly ("Dist" is shown).
bool isExcludedName(std::string_view name);

// Hidden (a leading dot) or excluded.
inline bool isLeftOut(std::string_view name) {
    return name.empty() || name.front() == '.' || isExcludedName(name);
}

} // namespace korvid::FileTreeFilter
