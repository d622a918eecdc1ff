// The CSI … p family (soft reset, conformance level, mode queries), the
// cursor style and the 80/132-column switch.

#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"

namespace grelmark {

void Terminal::csiPHandler(const CsiParams& pars, ByteSpan collect) {
    auto is = [&](std::string_view text) {
        return collect.size() == text.size() && std::equal(collect.begin(), collect.end(), text.begin());
    };
    if (is("!")) {
        cmdSoftReset();
    } else if (is("\"")) {
        cmdSetConformanceLevel(pars);
    } else if (is("?$")) {
        cmdDecRqm(pars, true);
    } else if (is("$")) {
        cmdDecRqm(pars, false);
    } else {
        std::string bytes;
        for (uint8_t b : collect)
            bytes += std::to_string(b);
        log("Unhandled CSI " + bytes + " with pars=" + listText(pars));
    }
}

void Terminal::cmdSoftReset() {
    softReset();
}

void Terminal::softReset() {
    showCursor();
    clearAllKittyImages();
    originMode = false;
    insertMode = false;
    wraparound = true;
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->insertMode = false;
        b->wraparound = true;
    }
    reverseWraparound = false;
    applicationKeypad = false;
    applicationCursor = false;
    buffer->setScrollTop(0);
    buffer->setScrollBottom(rows - 1);
    curAttr = Attribute{};
    buffer->curAttr = curAttr;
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

void Terminal::cmdSetCursorStyle(const CsiParams& pars, ByteSpan collect) {
    if (!(collect.size() == 1 && collect[0] == ' ')) return;
    switch (pars[0]) {
    case 0:
    case 1: setCursorStyle(CursorStyle::blinkBlock); break;
    case 2: setCursorStyle(CursorStyle::steadyBlock); break;
    case 3: setCursorStyle(CursorStyle::blinkUnderline); break;
    case 4: setCursorStyle(CursorStyle::steadyUnderline); break;
    case 5: setCursorStyle(CursorStyle::blinkBar); break;
    case 6: setCursorStyle(CursorStyle::steadyBar); break;
    default: break;
    }
}

// DECCOLM: a new width clears the screen and resets the modes, as on the
// terminals that had the switch; the host learns the new size.
void Terminal::switchColumns(int newCols, bool reportBefore) {
    resize(newCols, rows);
    clearAllKittyImages();
    if (reportBefore && tdel) tdel->sizeChanged(*this);
    endSynchronizedOutput();
    options.cols = cols;
    options.rows = rows;
    const bool hidden = cursorHidden;
    setup(true);
    cursorHidden = hidden;
    updateFullScreen();
    if (!reportBefore && tdel) tdel->sizeChanged(*this);
}

} // namespace grelmark
