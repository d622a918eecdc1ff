// Soft reset, the conformance level, the cursor style and the 80/132-column
// switch.

#include "Grelmark/Core/Terminal/Terminal.h"

namespace grelmark {

void Terminal::cmdSoftReset(const CsiParams&) {
    softReset();
}

void Terminal::softReset() {
    showCursor();
    clearAllKittyImages();
    originMode = false;
    insertMode = false;
    wraparound = true;
    reverseWraparound = false;
    applicationKeypad = false;
    applicationCursor = false;
    buffer->setScrollTop(0);
    buffer->setScrollBottom(rows - 1);
    curAttr = Attribute{};
    penChanged();
    buffer->softReset();
    charset = nullptr;
    updatePrintConditions();
    gLevel = 0;
    conformance = TerminalConformance::vt500;
    lineFeedMode = options.convertEol;
    resetAllColors();
}

void Terminal::cmdSetConformanceLevel(const CsiParams& pars) {
    switch (pars[0]) {
    case 61:
        conformance = TerminalConformance::vt100;
        cc.send8bit = false;
        return;
    case 62: conformance = TerminalConformance::vt200; break;
    case 63: conformance = TerminalConformance::vt300; break;
    case 64: conformance = TerminalConformance::vt400; break;
    default: conformance = TerminalConformance::vt500; break;
    }
    if (pars.size() >= 2) cc.send8bit = pars[1] == 0 || pars[1] == 2;
}

void Terminal::cmdSetCursorStyle(const CsiParams& pars) {
    if (auto style = cursorStyleFromNumber(pars[0])) setCursorStyle(*style);
}

// DECCOLM: a new width clears the screen and resets the modes, as on the
// terminals that had the switch; the host learns the new size.
void Terminal::switchColumns(int newCols, bool reportBefore) {
    resize(newCols, rows);
    clearAllKittyImages();
    if (reportBefore && delegate_) delegate_->sizeChanged(*this);
    endSynchronizedOutput();
    options.cols = cols;
    options.rows = rows;
    const bool hidden = cursorHidden;
    setup(true);
    cursorHidden = hidden;
    updateFullScreen();
    if (!reportBefore && delegate_) delegate_->sizeChanged(*this);
}

} // namespace grelmark
