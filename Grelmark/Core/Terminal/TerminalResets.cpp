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
    marginMode = false;
    wraparound = true;
    reverseWraparound = false;
    applicationKeypad = false;
    applicationCursor = false;
    buffer->setScrollTop(0);
    buffer->setScrollBottom(rows - 1);
    curAttr = Attribute{};
    // Protected cells stay marked, but ED, EL and ECH erase them again.
    isoProtection = false;
    buffer->softReset();
    charset = nullptr;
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
    // DECNCSM came with the VT500 level.
    if (recorded(RecordedMode::keepScreenOnColumnChange) && conformance >= TerminalConformance::vt500) {
        // DECNCSM: only the width changes; the region and margins reset
        // and the cursor goes home, the screen stays.
        resize(newCols, rows);
        columnMode132 = newCols == 132;
        buffer->setScrollTop(0);
        buffer->setScrollBottom(rows - 1);
        buffer->setMarginLeft(0);
        buffer->setMarginRight(cols - 1);
        setCursor(0, 0);
        updateFullScreen();
        if (delegate_) delegate_->sizeChanged(*this);
        return;
    }
    resize(newCols, rows);
    clearAllKittyImages();
    if (reportBefore && delegate_) delegate_->sizeChanged(*this);
    endSynchronizedOutput();
    options.cols = cols;
    options.rows = rows;
    // The screen and the modes reset; the conformance level and the reply
    // controls belong to the terminal, not to the screen.
    const bool hidden = cursorHidden;
    const TerminalConformance level = conformance;
    const ReplyControls controls = cc;
    setup(true);
    cursorHidden = hidden;
    conformance = level;
    cc = controls;
    columnMode132 = newCols == 132;
    updateFullScreen();
    if (!reportBefore && delegate_) delegate_->sizeChanged(*this);
}

} // namespace grelmark
