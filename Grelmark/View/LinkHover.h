#pragma once
// The link under the pointer while Control is held: found among the OSC 8
// links and the links the text itself spells (over wrapped rows too), and
// underlined where it lies so the user sees what a Control+click opens.

#include "Grelmark/Core/Selection/LinkDetector.h"
#include "Grelmark/Render/RowDrawData.h"

#include <optional>

namespace grelmark {

class Terminal;

class LinkHover {
public:
    explicit LinkHover(Terminal& terminal) : detector_(terminal) {}

    // The pointer is over ring row `at` (nothing: it left the view) with
    // Control held or not.  True when the highlighted link changed.
    bool update(std::optional<Position> at, bool control);
    // True when a highlight was removed.
    bool clear();

    const std::optional<LinkMatch>& highlighted() const { return highlighted_; }
    std::optional<LinkMatch> linkAt(Position at) { return detector_.linkAt(at); }
    // Whether `at` lies on the highlighted link.
    bool highlightCovers(Position at) const;

    // The highlighted link's underline on ring row `ringRow`.
    void addUnderline(int ringRow, const render::CellMetrics& metrics, render::Rgba color,
                      render::RowDrawData& out) const;

private:
    LinkDetector detector_;
    std::optional<LinkMatch> highlighted_;
    std::optional<Position> lastAt_;
};

} // namespace grelmark
