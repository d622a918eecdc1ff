#pragma once
// Cells that stand for part of a virtual placement: the character U+10EEEE
// followed by combining marks that give the image row, the image column and
// the high byte of the image id; the low 24 bits of the id are the cell's
// foreground colour, the placement id its underline colour.

#include "Grelmark/Core/Screen/CharData.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace grelmark {

struct KittyPlaceholderCell {
    int row = 0; // screen cell
    int col = 0;
    uint32_t imageId = 0;
    uint32_t placementId = 0;
    int placeholderRow = 0; // which cell of the image
    int placeholderCol = 0;
    int msb = 0;
    AttrColor fg;
    std::optional<AttrColor> underline;
};

class KittyPlaceholder {
public:
    static constexpr char32_t character = 0x10EEEE;

    // The index (0..296) of a row/column mark, or -1.
    static int diacriticIndex(char32_t c);

    // `scalars` is the cell's character; `previous` the last placeholder cell
    // decoded on the same row, which continues rows and columns left out.
    static std::optional<KittyPlaceholderCell> decode(const char32_t* scalars, size_t count, AttrColor fg,
                                                      std::optional<AttrColor> underline, int row, int col,
                                                      const KittyPlaceholderCell* previous);
};

} // namespace grelmark
