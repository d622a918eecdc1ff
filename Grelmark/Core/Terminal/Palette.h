#pragma once
// The 256 colours programs address by index: the table in force (OSC 4
// changes it, OSC 104 resets it), the table it returns to (built from the 16
// installed colours and the default foreground and background), and the
// default colours as they were before a program first changed them with
// OSC 10/11, for OSC 110/111 to bring back.

#include "Grelmark/Core/Screen/Color.h"

#include <array>
#include <optional>
#include <vector>

namespace grelmark {

class Palette {
public:
    static constexpr int size = 256;
    // The colours of bold, underlined, blinking, reverse and italic text,
    // addressed as OSC 5 0-4 or OSC 4 256-260; none means the foreground.
    static constexpr int specialCount = 5;
    enum class Dynamic : uint8_t { foreground, background };

    // The terminal's own 16 colours, the defaults built from them.
    Palette();

    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<Color>& defaults() const { return defaults_; }
    const std::vector<Color>& installed() const { return installed_; }

    // Entry `index` of the table in force; false (nothing changes) outside 0-255.
    bool set(int index, const Color& color);
    // Entry `index` back to its default; false outside 0-255.
    bool reset(int index);
    void resetAll() { colors_ = defaults_; }
    // New base colours: exactly 16, else refused (false).  Takes effect with
    // the next rebuild.
    bool install(const std::vector<Color>& base16);
    // Builds the defaults again and puts the table in force back to them.
    void rebuild(Ansi256PaletteStrategy strategy, const Color& background, const Color& foreground);

    std::optional<Color> special(int index) const {
        return index >= 0 && index < specialCount ? special_[size_t(index)] : std::nullopt;
    }
    // False (nothing changes) outside 0-4.
    bool setSpecial(int index, std::optional<Color> color);

    // Remembers `current` as the colour to restore, unless one is remembered already.
    void saveBeforeChange(Dynamic which, const Color& current);
    // The remembered colour, forgotten as it is handed out.
    std::optional<Color> takeSaved(Dynamic which);

private:
    std::vector<Color> installed_;
    std::vector<Color> defaults_;
    std::vector<Color> colors_;
    std::array<std::optional<Color>, specialCount> special_{};
    std::optional<Color> savedForeground_;
    std::optional<Color> savedBackground_;
};

} // namespace grelmark
