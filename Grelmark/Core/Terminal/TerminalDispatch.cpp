// Routing of what the parser recognises to the terminal's named operations.

#include "Grelmark/Core/Strings/HexText.h"
#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <string>
#include <string_view>

namespace grelmark {

void Terminal::setTitleModes(const CsiParams& pars, bool on) {
    bool* modes[] = {&xtermTitleSetHex, &xtermTitleQueryHex, &xtermTitleSetUtf, &xtermTitleQueryUtf};
    for (int64_t v : pars.values())
        if (v >= 0 && v <= 3) *modes[v] = on;
}

void Terminal::execute(uint8_t code) {
    switch (code) {
    case 0x07: // BEL
        if (delegate_) delegate_->bell(*this);
        break;
    case 0x08: cmdBackspace(); break;                 // BS
    case 0x09: cmdTab(); break;                       // HT
    case 0x0A:                                        // LF
    case 0x0B:                                        // VT
    case 0x0C: cmdLineFeedBasic(); break;             // FF
    case 0x0D: cmdCarriageReturn(); break;            // CR
    case 0x0E: setgLevel(1); break;                   // SO (LS1)
    case 0x0F: setgLevel(0); break;                   // SI (LS0)
    case 0x84: cmdIndex(); break;                     // IND
    case 0x85: cmdNextLine(); break;                  // NEL
    case 0x88: cmdTabSet(); break;                    // HTS
    case 0x96: startProtectedArea(); break;           // SPA
    case 0x97: endProtectedArea(); break;             // EPA
    case 0x9A: cmdPrimaryDeviceAttributes({}); break; // DECID (SCI)
    default: break;
    }
}

// ---- Sequence identity ----
//
// A sequence is named by everything the parser collected (the private
// marker and the intermediates) and its final byte, packed into one word:
// the final in the low byte, the collected bytes above it in order.  Only
// a case whose whole identity matches acts; anything else is logged and does
// nothing.  Collected bytes are never zero, so the packing is unambiguous;
// a sequence with more collected bytes than fit has no identity.

namespace {

constexpr uint32_t noIdentity = 0;

constexpr uint32_t sequenceId(std::string_view collected, char final) {
    uint32_t id = uint8_t(final);
    for (size_t i = 0; i < collected.size(); ++i)
        id |= uint32_t(uint8_t(collected[i])) << (8 * (i + 1));
    return id;
}

inline uint32_t sequenceId(ByteSpan collected, uint8_t final) {
    if (collected.empty()) [[likely]]
        return final;
    if (collected.size() > 3) return noIdentity;
    uint32_t id = final;
    for (size_t i = 0; i < collected.size(); ++i)
        id |= uint32_t(collected[i]) << (8 * (i + 1));
    return id;
}

} // namespace

void Terminal::escDispatch(ByteSpan collect, uint8_t final) {
    // Designations of G0-G3 are a family: any of the slot intermediates
    // with any final that names a known set.
    if (collect.size() == 1 && std::string_view("()*+-./").find(char(collect[0])) != std::string_view::npos &&
        CharSets::forFinal(final)) {
        selectCharset(collect[0], final); // SCS
        return;
    }
    // Every other ESC sequence the terminal performs, one case per identity.
    switch (sequenceId(collect, final)) {
    case sequenceId("", '6'): cmdBackIndex(); return;                  // DECBI
    case sequenceId("", '7'): cmdSaveCursor(); return;                 // DECSC
    case sequenceId("", '8'): cmdRestoreCursor(); return;              // DECRC
    case sequenceId("", '9'): cmdForwardIndex(); return;               // DECFI
    case sequenceId("", '='): cmdApplicationKeypad(); return;          // DECKPAM
    case sequenceId("", '>'): cmdNormalKeypad(); return;               // DECKPNM
    case sequenceId("", 'D'): cmdIndex(); return;                      // IND
    case sequenceId("", 'E'): cmdNextLine(); return;                   // NEL
    case sequenceId("", 'H'): cmdTabSet(); return;                     // HTS
    case sequenceId("", 'M'): reverseIndex(); return;                  // RI
    case sequenceId("", 'V'): startProtectedArea(); return;            // SPA
    case sequenceId("", 'W'): endProtectedArea(); return;              // EPA
    case sequenceId("", 'Z'): cmdPrimaryDeviceAttributes({}); return;  // DECID answers as DA
    case sequenceId("", '\\'): cmdStringTerminator(); return;          // ST
    case sequenceId("", 'c'): cmdReset(); return;                      // RIS
    case sequenceId("", 'n'): cmdLockingShift2(); return;              // LS2
    case sequenceId("", 'o'): cmdLockingShift3(); return;              // LS3
    case sequenceId("", '|'): cmdLockingShift3(); return;              // LS3R
    case sequenceId("", '}'): cmdLockingShift2(); return;              // LS2R
    case sequenceId("", '~'): cmdLockingShift1(); return;              // LS1R
    case sequenceId(" ", 'F'): cmdSevenBitControls(); return;          // S7C1T
    case sequenceId(" ", 'G'): cmdEightBitControls(); return;          // S8C1T
    case sequenceId("#", '3'): cmdDoubleHeightTop(); return;           // DECDHL
    case sequenceId("#", '4'): cmdDoubleHeightBottom(); return;        // DECDHL
    case sequenceId("#", '5'): cmdSingleWidthLine(); return;           // DECSWL
    case sequenceId("#", '6'): cmdDoubleWidthLine(); return;           // DECDWL
    case sequenceId("#", '8'): cmdScreenAlignmentPattern(); return;    // DECALN
    case sequenceId("%", '@'): cmdSelectDefaultCharacterSet(); return; // DOCS
    case sequenceId("%", 'G'): cmdSelectDefaultCharacterSet(); return; // DOCS (UTF-8)
    default: break;
    }
    logUnknownEsc(collect, final);
}

void Terminal::logUnknownEsc(ByteSpan collect, uint8_t final) const {
    log("Grelmark: Unknown ESC Code: ESC + " + std::string(1, char(final)) + " txt=" + listText(collect));
}

void Terminal::csiDispatch(const CsiParams& pars, ByteSpan collect, uint8_t final) {
    // Renditions outnumber every other sequence: straight there, before the
    // table is searched.
    if (final == 'm' && collect.empty()) {
        cmdCsiM(pars);
        return;
    }
    dispatchCsi(pars, collect, final);
}

// Every CSI sequence the terminal performs, one case per identity (a switch,
// so that an identity cannot be claimed twice and the operations inline).
void Terminal::dispatchCsi(const CsiParams& pars, ByteSpan collect, uint8_t final) {
    switch (sequenceId(collect, final)) {
    case sequenceId("", '@'): cmdInsertChars(pars); return;                    // ICH
    case sequenceId("", 'A'): cmdCursorUp(pars); return;                       // CUU
    case sequenceId("", 'B'): cmdCursorDown(pars); return;                     // CUD
    case sequenceId("", 'C'): cmdCursorForward(pars); return;                  // CUF
    case sequenceId("", 'D'): cmdCursorBackward(pars); return;                 // CUB
    case sequenceId("", 'E'): cmdCursorNextLine(pars); return;                 // CNL
    case sequenceId("", 'F'): cmdCursorPrecedingLine(pars); return;            // CPL
    case sequenceId("", 'G'): cmdCursorCharAbsolute(pars); return;             // CHA
    case sequenceId("", 'H'): cmdCursorPosition(pars); return;                 // CUP
    case sequenceId("", 'I'): cmdForwardTab(pars); return;                     // CHT
    case sequenceId("", 'J'): cmdEraseInDisplay(pars); return;                 // ED
    case sequenceId("?", 'J'): cmdSelectiveEraseInDisplay(pars); return;       // DECSED
    case sequenceId("", 'K'): cmdEraseInLine(pars); return;                    // EL
    case sequenceId("?", 'K'): cmdSelectiveEraseInLine(pars); return;          // DECSEL
    case sequenceId("", 'L'): cmdInsertLines(pars); return;                    // IL
    case sequenceId("", 'M'): cmdDeleteLines(pars); return;                    // DL
    case sequenceId("", 'P'): cmdDeleteChars(pars); return;                    // DCH
    case sequenceId("", 'S'): cmdScrollUp(pars); return;                       // SU
    case sequenceId("?", 'S'): csiGraphicsAttributes(pars); return;            // XTSMGRAPHICS
    case sequenceId("", 'T'): cmdScrollDown(pars); return;                     // SD
    case sequenceId(">", 'T'): cmdResetTitleModes(pars); return;               // XTRMTITLE
    case sequenceId("", 'X'): cmdEraseChars(pars); return;                     // ECH
    case sequenceId("", 'Z'): cmdBackwardTab(pars); return;                    // CBT
    case sequenceId("", '`'): cmdCharPosAbsolute(pars); return;                // HPA
    case sequenceId("", 'a'): cmdHPositionRelative(pars); return;              // HPR
    case sequenceId("", 'b'): cmdRepeatPrecedingCharacter(pars); return;       // REP
    case sequenceId("", 'c'): cmdPrimaryDeviceAttributes(pars); return;        // DA1
    case sequenceId(">", 'c'): cmdSecondaryDeviceAttributes(pars); return;     // DA2
    case sequenceId("", 'd'): cmdLinePosAbsolute(pars); return;                // VPA
    case sequenceId("", 'e'): cmdVPositionRelative(pars); return;              // VPR
    case sequenceId("", 'f'): cmdHVPosition(pars); return;                     // HVP
    case sequenceId("", 'g'): cmdTabClear(pars); return;                       // TBC
    case sequenceId("", 'h'): cmdSetMode(pars); return;                        // SM
    case sequenceId("?", 'h'): cmdSetDecMode(pars); return;                    // DECSET
    case sequenceId("", 'l'): cmdResetMode(pars); return;                      // RM
    case sequenceId("?", 'l'): cmdResetDecMode(pars); return;                  // DECRST
    case sequenceId("", 'm'): cmdCsiM(pars); return;                           // SGR
    case sequenceId("", 'n'): cmdDeviceStatus(pars); return;                   // DSR
    case sequenceId("?", 'n'): cmdDecDeviceStatus(pars); return;               // DECDSR
    case sequenceId("!", 'p'): cmdSoftReset(pars); return;                     // DECSTR
    case sequenceId("\"", 'p'): cmdSetConformanceLevel(pars); return;          // DECSCL
    case sequenceId("$", 'p'): cmdRequestAnsiMode(pars); return;               // DECRQM
    case sequenceId("?$", 'p'): cmdRequestDecMode(pars); return;               // DECRQM (DEC private)
    case sequenceId(" ", 'q'): cmdSetCursorStyle(pars); return;                // DECSCUSR
    case sequenceId("\"", 'q'): cmdSelectCharacterProtection(pars); return;    // DECSCA
    case sequenceId("", 'r'): cmdSetScrollRegion(pars); return;                // DECSTBM
    case sequenceId("?", 'r'): cmdRestoreDecModes(pars); return;               // XTRESTORE
    case sequenceId("", 's'): cmdSaveCursorOrSetMargins(pars); return;         // SCOSC, DECSLRM
    case sequenceId("?", 's'): cmdSaveDecModes(pars); return;                  // XTSAVE
    case sequenceId(">", 's'): cmdSetShiftEscape(pars); return;                // XTSHIFTESCAPE
    case sequenceId("", 't'): cmdWindowOptions(pars); return;                  // XTWINOPS
    case sequenceId(">", 't'): cmdSetTitleModes(pars); return;                 // XTSMTITLE
    case sequenceId("", 'u'): cmdRestoreCursorSco(pars); return;               // SCORC
    case sequenceId("<", 'u'): cmdPopKeyboardFlags(pars); return;              // keyboard protocol pop
    case sequenceId("=", 'u'): cmdSetKeyboardFlags(pars); return;              // keyboard protocol set
    case sequenceId(">", 'u'): cmdPushKeyboardFlags(pars); return;             // keyboard protocol push
    case sequenceId("?", 'u'): cmdQueryKeyboardFlags(pars); return;            // keyboard protocol query
    case sequenceId("$", 'v'): csiCopyRectangularArea(pars); return;           // DECCRA
    case sequenceId("$", 'x'): cmdFillRectangularArea(pars); return;           // DECFRA
    case sequenceId("*", 'x'): cmdSelectAttributeChangeExtent(pars); return;   // DECSACE
    case sequenceId("*", 'y'): cmdDECRQCRA(pars); return;                      // DECRQCRA
    case sequenceId("*", '|'): cmdSetLinesPerScreen(pars); return;             // DECSNLS
    case sequenceId("$", 'z'): cmdDECERA(pars); return;                        // DECERA
    case sequenceId("$", '{'): cmdSelectiveEraseRectangularArea(pars); return; // DECSERA
    case sequenceId("'", '}'): cmdInsertColumns(pars); return;                 // DECIC
    case sequenceId("'", '~'): cmdDeleteColumns(pars); return;                 // DECDC
    default: break;
    }
    logUnknownCsi(pars, collect, final);
}

void Terminal::logUnknownCsi(const CsiParams& pars, ByteSpan collect, uint8_t final) const {
    log("Grelmark: Unknown CSI Code (collect=" + listText(collect) + " code=" + std::string(1, char(final)) +
        " pars=" + listText(pars.values()) + ")");
}

// ---- Small operations only the dispatch names ----

void Terminal::cmdCursorForward(const CsiParams& pars) {
    cursorForward(pars[0]);
}

void Terminal::cmdCursorBackward(const CsiParams& pars) {
    cursorBackward(pars[0]);
}

void Terminal::cmdCursorNextLine(const CsiParams& pars) {
    cmdCursorDown(pars);
    buffer->setX(buffer->marginLeft());
}

void Terminal::cmdCursorPrecedingLine(const CsiParams& pars) {
    cmdCursorUp(pars);
    buffer->setX(buffer->marginLeft());
}

void Terminal::cmdSaveCursorOrSetMargins(const CsiParams& pars) {
    // With left/right margins on, CSI s is DECSLRM; otherwise it saves the cursor.
    if (marginMode)
        cmdSetMargins(pars);
    else
        cmdSaveCursor();
}

void Terminal::cmdRestoreCursorSco(const CsiParams&) {
    cmdRestoreCursor();
}

void Terminal::cmdSetShiftEscape(const CsiParams& pars) {
    if (pars[0] == 1) mouseReporting_.setShiftCapture(true);
    if (pars[0] == 0) mouseReporting_.setShiftCapture(false);
}

void Terminal::cmdSetTitleModes(const CsiParams& pars) {
    setTitleModes(pars, true);
}

void Terminal::cmdResetTitleModes(const CsiParams& pars) {
    setTitleModes(pars, false);
}

void Terminal::cmdBackIndex() {
    columnIndex(true);
}

void Terminal::cmdForwardIndex() {
    columnIndex(false);
}

void Terminal::cmdApplicationKeypad() {
    applicationKeypad = true;
}

void Terminal::cmdNormalKeypad() {
    applicationKeypad = false;
}

void Terminal::cmdTabSet() {
    buffer->tabSet(buffer->x());
}

// A lone ST (ESC \) outside a string ends nothing.
void Terminal::cmdStringTerminator() {}

void Terminal::cmdLockingShift1() {
    setgLevel(1);
}

void Terminal::cmdLockingShift2() {
    setgLevel(2);
}

void Terminal::cmdLockingShift3() {
    setgLevel(3);
}

void Terminal::cmdSevenBitControls() {
    cc.send8bit = false;
}

void Terminal::cmdEightBitControls() {
    cc.send8bit = true;
}

void Terminal::cmdDoubleHeightTop() {
    setLineRenderMode(BufferLine::RenderLineMode::doubledTop);
}

void Terminal::cmdDoubleHeightBottom() {
    setLineRenderMode(BufferLine::RenderLineMode::doubledDown);
}

void Terminal::cmdSingleWidthLine() {
    setLineRenderMode(BufferLine::RenderLineMode::single);
}

void Terminal::cmdDoubleWidthLine() {
    setLineRenderMode(BufferLine::RenderLineMode::doubleWidth);
}

void Terminal::cmdSelectDefaultCharacterSet() {
    setgLevel(0);
    gCharsets[0] = nullptr;
    charset = nullptr;
    updatePrintConditions();
}

void Terminal::oscDispatch(int64_t code, ByteSpan payload) {
    switch (code) {
    case 0:
    case 2:
    case 1: {
        // A title that is not UTF-8 becomes empty rather than mojibake.
        std::string text;
        if (xtermTitleSetHex) {
            // Hex mode: two hex digits a byte; anything else leaves the title alone.
            auto decoded = HexText::decode(
                std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
            if (!decoded) return;
            text = std::move(*decoded);
            if (!isValidUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) text.clear();
        } else if (isValidUtf8(payload.data(), payload.size())) {
            text.assign(payload.begin(), payload.end());
        }
        // OSC 0 names both the icon and the window, OSC 1 the icon, OSC 2 the window.
        if (code == 0) setIconTitle(text);
        if (code == 1)
            setIconTitle(std::move(text));
        else
            setTitle(std::move(text));
        return;
    }
    case 4: oscSetPaletteColors(payload); return;
    case 5: oscSetIndexedColors(5, payload); return;
    case 6: oscHostCurrentDocument(payload); return;
    case 7: oscHostCurrentDirectory(payload); return;
    case 8: oscHyperlink(payload); return;
    case 9:
        if (oscProgressReport(payload)) return;
        // A progress report this terminal cannot read is not a notification.
        if (payload.size() >= 2 && payload[0] == '4' && payload[1] == ';') break;
        oscNotificationSequence(9, payload);
        return;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: oscDynamicColors(code, payload); return;
    case 52: oscClipboard(payload); return;
    case 99: oscNotificationSequence(99, payload); return;
    case 104: oscResetPaletteColors(payload); return;
    case 105: oscResetIndexedColors(105, payload); return;
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
    case 117:
    case 118:
    case 119: oscResetDynamicColor(code); return;
    case 777: oscNotify(payload); return;
    case 1337: oscITermContent(payload); return;
    default: break;
    }
    log("Grelmark: Unknown OSC code: " + std::to_string(code));
}

void Terminal::apcDispatch(uint8_t command, ByteSpan payload) {
    if (command == 'G') {
        handleKittyGraphics(payload);
        return;
    }
    log("Grelmark: Unknown APC code: " + std::string(1, char(command)));
}

void Terminal::parseError(ParsingState&) {
    log("Grelmark: Parsing error, state: Grelmark.ParsingState");
}

} // namespace grelmark
