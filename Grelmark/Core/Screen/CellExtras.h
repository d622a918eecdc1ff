#pragma once
// The parts of a rendition that few cells have: an underline colour of its
// own and a link.  A cell holds a 16-bit code for its combination instead of
// the data, so that every cell stays at 16 bytes.  Each terminal has its own
// table; a combination is stored once, found again by an exact key, and
// codes no cell refers to any more are reused once the table is full.

#include "Grelmark/Core/Screen/CharData.h"
#include "Grelmark/Core/Screen/CodeMarks.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace grelmark {

struct CellExtra {
    std::optional<AttrColor> underlineColor; // none: the underline takes the text colour
    TinyAtomCode link = 0;                   // an atom of the terminal's HyperlinkAtoms

    bool empty() const { return !underlineColor && link == 0; }
    friend bool operator==(const CellExtra&, const CellExtra&) = default;
};

class CellExtras {
public:
    static constexpr size_t capacity = 65535;
    using Marks = CodeMarks;
    using MarkInUse = std::function<void(Marks&)>;

    CellExtras();
    CellExtras(const CellExtras&) = delete;
    CellExtras& operator=(const CellExtras&) = delete;

    // Called (rarely: when the table is full) to learn which codes cells carry.
    void setMarkInUse(MarkInUse markInUse) { markInUse_ = std::move(markInUse); }

    // The code of `extra`: 0 for an empty one, the same code for an equal
    // one, and 0 while the table is full of codes in use (the cell then shows
    // without its extras).
    ExtrasCode intern(const CellExtra& extra);
    // The code of `code`'s extras with the link replaced.
    ExtrasCode withLink(ExtrasCode code, TinyAtomCode link) {
        const CellExtra& old = at(code);
        if (old.link == link) return code;
        return intern({old.underlineColor, link});
    }

    // The extras of a code; empty for 0 or a free code.
    const CellExtra& at(ExtrasCode code) const {
        return code < entries_.size() ? entries_[code] : entries_[0];
    }
    std::optional<AttrColor> underlineColor(ExtrasCode code) const { return at(code).underlineColor; }
    TinyAtomCode link(ExtrasCode code) const { return at(code).link; }

    size_t size() const { return index_.size(); }
    // Number of times the full table reclaimed codes no cell carried.
    size_t reclaimCount() const { return reclaimCount_; }

private:
    static uint64_t keyOf(const CellExtra& extra);
    bool reclaim();

    std::vector<CellExtra> entries_; // entry 0 stands for "no extras"
    std::vector<ExtrasCode> free_;
    std::unordered_map<uint64_t, ExtrasCode> index_;
    size_t reclaimCount_ = 0;
    // New combinations asked for since the last reclaim; another reclaim
    // waits for a quarter of the table's worth, so that a full table of codes
    // in use costs O(1) amortised per request.
    size_t internsSinceReclaim_ = capacity;
    MarkInUse markInUse_;
};

} // namespace grelmark
