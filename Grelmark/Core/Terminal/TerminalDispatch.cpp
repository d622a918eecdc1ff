// Routing of what the parser recognises to the terminal's named operations.

#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <array>
#include <iterator>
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
    case 0x07:
        if (delegate_) delegate_->bell(*this);
        break;
    case 0x08: cmdBackspace(); break;
    case 0x09: cmdTab(); break;
    case 0x0A:
    case 0x0B:
    case 0x0C: cmdLineFeedBasic(); break;
    case 0x0D: cmdCarriageReturn(); break;
    case 0x0E: setgLevel(1); break;
    case 0x0F: setgLevel(0); break;
    case 0x84: cmdIndex(); break;
    case 0x85: cmdNextLine(); break;
    case 0x88: cmdTabSet(); break;
    default: break;
    }
}

// ---- Sequence identity ----
//
// A sequence is named by everything the parser collected (the private
// marker and the intermediates) and its final byte, packed into one word:
// the final in the low byte, the collected bytes above it in order.  Only
// rows whose whole identity matches act; anything else is logged and does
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

uint32_t sequenceId(ByteSpan collected, uint8_t final) {
    if (collected.size() > 3) return noIdentity;
    uint32_t id = final;
    for (size_t i = 0; i < collected.size(); ++i)
        id |= uint32_t(collected[i]) << (8 * (i + 1));
    return id;
}

constexpr uint8_t finalOf(uint32_t id) {
    return uint8_t(id & 0xFF);
}

} // namespace

// The tables live in a nested type so that they may name private operations.
struct Terminal::Dispatch {
    struct CsiRow {
        uint32_t id;
        CsiOperation run;
    };
    struct EscRow {
        uint32_t id;
        EscOperation run;
    };

    // Every CSI sequence the terminal performs, ordered by final byte.
    static constexpr CsiRow csi[] = {
        {sequenceId("", '@'), &Terminal::cmdInsertChars},                    // ICH
        {sequenceId("", 'A'), &Terminal::cmdCursorUp},                       // CUU
        {sequenceId("", 'B'), &Terminal::cmdCursorDown},                     // CUD
        {sequenceId("", 'C'), &Terminal::cmdCursorForward},                  // CUF
        {sequenceId("", 'D'), &Terminal::cmdCursorBackward},                 // CUB
        {sequenceId("", 'E'), &Terminal::cmdCursorNextLine},                 // CNL
        {sequenceId("", 'F'), &Terminal::cmdCursorPrecedingLine},            // CPL
        {sequenceId("", 'G'), &Terminal::cmdCursorCharAbsolute},             // CHA
        {sequenceId("", 'H'), &Terminal::cmdCursorPosition},                 // CUP
        {sequenceId("", 'I'), &Terminal::cmdForwardTab},                     // CHT
        {sequenceId("", 'J'), &Terminal::cmdEraseInDisplay},                 // ED
        {sequenceId("?", 'J'), &Terminal::cmdEraseInDisplay},                // DECSED
        {sequenceId("", 'K'), &Terminal::cmdEraseInLine},                    // EL
        {sequenceId("?", 'K'), &Terminal::cmdEraseInLine},                   // DECSEL
        {sequenceId("", 'L'), &Terminal::cmdInsertLines},                    // IL
        {sequenceId("", 'M'), &Terminal::cmdDeleteLines},                    // DL
        {sequenceId("", 'P'), &Terminal::cmdDeleteChars},                    // DCH
        {sequenceId("", 'S'), &Terminal::cmdScrollUp},                       // SU
        {sequenceId("", 'T'), &Terminal::cmdScrollDown},                     // SD
        {sequenceId(">", 'T'), &Terminal::cmdResetTitleModes},               // XTRMTITLE
        {sequenceId("", 'X'), &Terminal::cmdEraseChars},                     // ECH
        {sequenceId("", 'Z'), &Terminal::cmdBackwardTab},                    // CBT
        {sequenceId("", '`'), &Terminal::cmdCharPosAbsolute},                // HPA
        {sequenceId("", 'a'), &Terminal::cmdHPositionRelative},              // HPR
        {sequenceId("", 'b'), &Terminal::cmdRepeatPrecedingCharacter},       // REP
        {sequenceId("", 'c'), &Terminal::cmdPrimaryDeviceAttributes},        // DA1
        {sequenceId(">", 'c'), &Terminal::cmdSecondaryDeviceAttributes},     // DA2
        {sequenceId("", 'd'), &Terminal::cmdLinePosAbsolute},                // VPA
        {sequenceId("", 'e'), &Terminal::cmdVPositionRelative},              // VPR
        {sequenceId("", 'f'), &Terminal::cmdHVPosition},                     // HVP
        {sequenceId("", 'g'), &Terminal::cmdTabClear},                       // TBC
        {sequenceId("", 'h'), &Terminal::cmdSetMode},                        // SM
        {sequenceId("?", 'h'), &Terminal::cmdSetDecMode},                    // DECSET
        {sequenceId("", 'l'), &Terminal::cmdResetMode},                      // RM
        {sequenceId("?", 'l'), &Terminal::cmdResetDecMode},                  // DECRST
        {sequenceId("", 'm'), &Terminal::cmdCsiM},                           // SGR
        {sequenceId("", 'n'), &Terminal::cmdDeviceStatus},                   // DSR
        {sequenceId("?", 'n'), &Terminal::cmdDecDeviceStatus},               // DECDSR
        {sequenceId("!", 'p'), &Terminal::cmdSoftReset},                     // DECSTR
        {sequenceId("\"", 'p'), &Terminal::cmdSetConformanceLevel},          // DECSCL
        {sequenceId("$", 'p'), &Terminal::cmdRequestAnsiMode},               // DECRQM
        {sequenceId("?$", 'p'), &Terminal::cmdRequestDecMode},               // DECRQM (DEC private)
        {sequenceId(" ", 'q'), &Terminal::cmdSetCursorStyle},                // DECSCUSR
        {sequenceId("", 'r'), &Terminal::cmdSetScrollRegion},                // DECSTBM
        {sequenceId("", 's'), &Terminal::cmdSaveCursorOrSetMargins},         // SCOSC, DECSLRM
        {sequenceId(">", 's'), &Terminal::cmdSetShiftEscape},                // XTSHIFTESCAPE
        {sequenceId("", 't'), &Terminal::cmdWindowOptions},                  // XTWINOPS
        {sequenceId(">", 't'), &Terminal::cmdSetTitleModes},                 // XTSMTITLE
        {sequenceId("", 'u'), &Terminal::cmdRestoreCursorSco},               // SCORC
        {sequenceId("<", 'u'), &Terminal::cmdPopKeyboardFlags},              // keyboard protocol pop
        {sequenceId("=", 'u'), &Terminal::cmdSetKeyboardFlags},              // keyboard protocol set
        {sequenceId(">", 'u'), &Terminal::cmdPushKeyboardFlags},             // keyboard protocol push
        {sequenceId("?", 'u'), &Terminal::cmdQueryKeyboardFlags},            // keyboard protocol query
        {sequenceId("$", 'v'), &Terminal::csiCopyRectangularArea},           // DECCRA
        {sequenceId("$", 'x'), &Terminal::cmdFillRectangularArea},           // DECFRA
        {sequenceId("*", 'y'), &Terminal::cmdDECRQCRA},                      // DECRQCRA
        {sequenceId("$", 'z'), &Terminal::cmdDECERA},                        // DECERA
        {sequenceId("$", '{'), &Terminal::cmdSelectiveEraseRectangularArea}, // DECSERA
        {sequenceId("'", '}'), &Terminal::cmdInsertColumns},                 // DECIC
        {sequenceId("'", '~'), &Terminal::cmdDeleteColumns},                 // DECDC
    };

    // Every ESC sequence with a fixed identity (charset designations are a
    // family of their own, see escDispatch).
    static constexpr EscRow esc[] = {
        {sequenceId("", '6'), &Terminal::cmdBackIndex},                  // DECBI
        {sequenceId("", '7'), &Terminal::cmdSaveCursor},                 // DECSC
        {sequenceId("", '8'), &Terminal::cmdRestoreCursor},              // DECRC
        {sequenceId("", '9'), &Terminal::cmdForwardIndex},               // DECFI
        {sequenceId("", '='), &Terminal::cmdApplicationKeypad},          // DECKPAM
        {sequenceId("", '>'), &Terminal::cmdNormalKeypad},               // DECKPNM
        {sequenceId("", 'D'), &Terminal::cmdIndex},                      // IND
        {sequenceId("", 'E'), &Terminal::cmdNextLine},                   // NEL
        {sequenceId("", 'H'), &Terminal::cmdTabSet},                     // HTS
        {sequenceId("", 'M'), &Terminal::reverseIndex},                  // RI
        {sequenceId("", '\\'), &Terminal::cmdStringTerminator},          // ST
        {sequenceId("", 'c'), &Terminal::cmdReset},                      // RIS
        {sequenceId("", 'n'), &Terminal::cmdLockingShift2},              // LS2
        {sequenceId("", 'o'), &Terminal::cmdLockingShift3},              // LS3
        {sequenceId("", '|'), &Terminal::cmdLockingShift3},              // LS3R
        {sequenceId("", '}'), &Terminal::cmdLockingShift2},              // LS2R
        {sequenceId("", '~'), &Terminal::cmdLockingShift1},              // LS1R
        {sequenceId(" ", 'F'), &Terminal::cmdSevenBitControls},          // S7C1T
        {sequenceId(" ", 'G'), &Terminal::cmdEightBitControls},          // S8C1T
        {sequenceId("#", '3'), &Terminal::cmdDoubleHeightTop},           // DECDHL
        {sequenceId("#", '4'), &Terminal::cmdDoubleHeightBottom},        // DECDHL
        {sequenceId("#", '5'), &Terminal::cmdSingleWidthLine},           // DECSWL
        {sequenceId("#", '6'), &Terminal::cmdDoubleWidthLine},           // DECDWL
        {sequenceId("#", '8'), &Terminal::cmdScreenAlignmentPattern},    // DECALN
        {sequenceId("%", '@'), &Terminal::cmdSelectDefaultCharacterSet}, // DOCS
        {sequenceId("%", 'G'), &Terminal::cmdSelectDefaultCharacterSet}, // DOCS (UTF-8)
    };

    // CSI finals run from 0x40 to 0x7E.  csiFirst[f - 0x40] is the first row
    // whose final is f or later, so the rows of one final are a short run.
    static constexpr int firstFinal = 0x40;
    static constexpr int finalCount = 0x7F - firstFinal;
    static const std::array<uint8_t, finalCount + 1> csiFirst;

    static constexpr std::array<uint8_t, finalCount + 1> indexByFinal() {
        std::array<uint8_t, finalCount + 1> first{};
        size_t row = 0;
        for (int f = 0; f <= finalCount; ++f) {
            while (row < std::size(csi) && finalOf(csi[row].id) < firstFinal + f)
                ++row;
            first[size_t(f)] = uint8_t(row);
        }
        return first;
    }

    static constexpr bool csiOrdered() {
        for (size_t i = 0; i < std::size(csi); ++i) {
            const int final = finalOf(csi[i].id);
            if (final < firstFinal || final >= firstFinal + finalCount) return false;
            if (i > 0 && finalOf(csi[i - 1].id) > final) return false;
            for (size_t j = 0; j < i; ++j)
                if (csi[j].id == csi[i].id) return false;
        }
        return std::size(csi) < 256;
    }
};

constexpr std::array<uint8_t, Terminal::Dispatch::finalCount + 1> Terminal::Dispatch::csiFirst =
    Terminal::Dispatch::indexByFinal();

void Terminal::escDispatch(ByteSpan collect, uint8_t final) {
    // Designations of G0-G3 are a family: any of the slot intermediates
    // with any final that names a known set.
    if (collect.size() == 1 && std::string_view("()*+-./").find(char(collect[0])) != std::string_view::npos &&
        CharSets::forFinal(final)) {
        selectCharset(collect[0], final); // SCS
        return;
    }
    const uint32_t id = sequenceId(collect, final);
    for (const Dispatch::EscRow& row : Dispatch::esc) {
        if (row.id == id) {
            (this->*row.run)();
            return;
        }
    }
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

void Terminal::dispatchCsi(const CsiParams& pars, ByteSpan collect, uint8_t final) {
    static_assert(Dispatch::csiOrdered(), "CSI rows are ordered by final byte, each identity once");
    const uint32_t id = sequenceId(collect, final);
    const int f = int(final) - Dispatch::firstFinal;
    if (id != noIdentity && f >= 0 && f < Dispatch::finalCount) {
        const Dispatch::CsiRow* row = Dispatch::csi + Dispatch::csiFirst[size_t(f)];
        const Dispatch::CsiRow* const end = Dispatch::csi + Dispatch::csiFirst[size_t(f) + 1];
        for (; row != end; ++row) {
            if (row->id == id) {
                const CsiOperation run = row->run;
                (this->*run)(pars);
                return;
            }
        }
    }
    log("Grelmark: Unknown CSI Code (collect=" + listText(collect) + " code=" + std::string(1, char(final)) +
        " pars=" + listText(pars.values()) + ")");
}

// ---- Small operations named in the tables ----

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
    if (pars[0] == 1) mouseShiftCapture = true;
    if (pars[0] == 0) mouseShiftCapture = false;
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
}

void Terminal::oscDispatch(int64_t code, ByteSpan payload) {
    switch (code) {
    case 0:
    case 2:
    case 1: {
        // A title that is not UTF-8 becomes empty rather than mojibake.
        std::string text;
        if (isValidUtf8(payload.data(), payload.size())) text.assign(payload.begin(), payload.end());
        if (code == 1)
            setIconTitle(std::move(text));
        else
            setTitle(std::move(text));
        return;
    }
    case 4: oscSetPaletteColors(payload); return;
    case 6: oscHostCurrentDocument(payload); return;
    case 7: oscHostCurrentDirectory(payload); return;
    case 8: oscHyperlink(payload); return;
    case 9:
        if (oscProgressReport(payload)) return;
        break;
    case 10:
    case 11:
    case 12: oscDynamicColors(code, payload); return;
    case 52: oscClipboard(payload); return;
    case 104: oscResetPaletteColors(payload); return;
    case 110:
    case 111:
    case 112: oscResetDynamicColor(code); return;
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

// The image protocol arrives with the inline-image work; until then its
// commands are consumed without effect.
void Terminal::handleKittyGraphics(ByteSpan) {}

void Terminal::parseError(ParsingState&) {
    log("Grelmark: Parsing error, state: Grelmark.ParsingState");
}

} // namespace grelmark
