#pragma once
// Expansion of a configured start directory ("~", "~/src", "/srv").

#include <optional>
#include <string>
#include <string_view>

namespace korvid {

class WorkingDirectory final {
public:
    // Relative paths and empty values give nothing: they would depend on the
    // application's own current directory.
    static std::optional<std::string> expand(std::string_view value, std::string_view home);
};

} // namespace korvid
