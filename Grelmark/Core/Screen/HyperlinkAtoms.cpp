#include "Grelmark/Core/Screen/HyperlinkAtoms.h"

#include <algorithm>

namespace grelmark {

std::optional<TinyAtomCode> HyperlinkAtoms::acquire(const std::string& payload,
                                                    const CollectInUse& collectInUse) {
    auto code = TinyAtom::lookup(payload);
    if (!code) {
        sweep(collectInUse);
        code = TinyAtom::lookup(payload);
        if (!code) return std::nullopt;
    }
    if (!held_.insert(*code).second) {
        // This terminal already holds a reference for the same link.
        TinyAtom::release(*code);
    } else if (held_.size() >= sweepThreshold_) {
        sweep(collectInUse, *code);
    }
    return code;
}

void HyperlinkAtoms::sweep(const CollectInUse& collectInUse, TinyAtomCode keep) {
    std::unordered_set<TinyAtomCode> inUse;
    if (collectInUse) collectInUse(inUse);
    for (auto it = held_.begin(); it != held_.end();) {
        if (*it != keep && !inUse.contains(*it)) {
            TinyAtom::release(*it);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    // Sweeping again only after the set has doubled keeps the cost per link constant.
    sweepThreshold_ = std::max(minimumSweepThreshold, held_.size() * 2);
}

void HyperlinkAtoms::releaseAll() {
    for (TinyAtomCode code : held_)
        TinyAtom::release(code);
    held_.clear();
    sweepThreshold_ = minimumSweepThreshold;
}

} // namespace grelmark
