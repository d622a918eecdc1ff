#pragma once
// The hyperlink atoms one terminal's cells may carry.  Cells hold atom
// numbers without references; this set holds one reference per distinct
// atom on their behalf, and gives back those no cell carries any more when
// it has grown (or the process-wide table is full), so that a long session
// full of links does not use the table up.

#include "Grelmark/Core/Screen/TinyAtom.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

namespace grelmark {

class HyperlinkAtoms {
public:
    // Adds every atom that some cell still carries to the set it is given.
    using CollectInUse = std::function<void(std::unordered_set<TinyAtomCode>&)>;

    HyperlinkAtoms() = default;
    ~HyperlinkAtoms() { releaseAll(); }
    HyperlinkAtoms(const HyperlinkAtoms&) = delete;
    HyperlinkAtoms& operator=(const HyperlinkAtoms&) = delete;

    // The atom for `payload`; nothing when the table is full even after
    // giving back the atoms no cell carries.
    std::optional<TinyAtomCode> acquire(const std::string& payload, const CollectInUse& collectInUse);

    // Gives back every held atom that no cell carries, except `keep`.
    void sweep(const CollectInUse& collectInUse, TinyAtomCode keep = 0);
    void releaseAll();

    size_t heldCount() const { return held_.size(); }

private:
    static constexpr size_t minimumSweepThreshold = 1024;

    std::unordered_set<TinyAtomCode> held_;
    size_t sweepThreshold_ = minimumSweepThreshold;
};

} // namespace grelmark
