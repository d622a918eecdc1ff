/*
 * Keeps three colour tables: the installed base colours, the defaults built from them, and the
 * table in force, which set and reset edit one entry at a time and resetAll and rebuild refill
 * from the defaults. install only stores new base colours; a rebuild must follow before they reach
 * the defaults or the table in force. Also holds the special colours and the first foreground and
 * background seen before a change.
 */
#include "Grelmark/Core/Terminal/Palette.h"

#include <utility>

namespace grelmark {

Palette::Palette() : installed_(Color::terminalAppColors()) {
    defaults_ = installed_;
    // Padded to 256 so that set and reset can index any entry from 0 to 255.
    defaults_.resize(size, Color::defaultForeground);
    colors_ = defaults_;
}

bool Palette::set(int index, const Color& color) {
    if (index < 0 || index >= size) return false;
    colors_[size_t(index)] = color;
    return true;
}

bool Palette::reset(int index) {
    if (index < 0 || index >= size) return false;
    colors_[size_t(index)] = defaults_[size_t(index)];
    return true;
}

bool Palette::setSpecial(int index, std::optional<Color> color) {
    if (index < 0 || index >= specialCount) return false;
    special_[size_t(index)] = color;
    return true;
}

bool Palette::install(const std::vector<Color>& base16) {
    if (base16.size() != 16) return false;
    installed_ = base16;
    return true;
}

void Palette::rebuild(Ansi256PaletteStrategy strategy, const Color& background, const Color& foreground) {
    defaults_ = Color::buildPalette(strategy, installed_, background, foreground);
    // Every index must stay addressable whatever the strategy returns.
    defaults_.resize(size, foreground);
    colors_ = defaults_;
}

void Palette::saveBeforeChange(Dynamic which, const Color& current) {
    std::optional<Color>& saved = which == Dynamic::foreground ? savedForeground_ : savedBackground_;
    // Only the first save counts: a second OSC 10 before an OSC 110 keeps the first colour.
    if (!saved) saved = current;
}

std::optional<Color> Palette::takeSaved(Dynamic which) {
    std::optional<Color>& saved = which == Dynamic::foreground ? savedForeground_ : savedBackground_;
    return std::exchange(saved, std::nullopt);
}

} // namespace grelmark
