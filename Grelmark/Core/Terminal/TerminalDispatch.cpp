// Routing of what the parser recognises to the terminal's named operations.

#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <string>

namespace grelmark {

namespace {

bool collected(ByteSpan collect, char c) {
    return collect.size() == 1 && collect[0] == uint8_t(c);
}

} // namespace

void Terminal::setTitleModes(const CsiParams& pars, bool on) {
    bool* modes[] = {&xtermTitleSetHex, &xtermTitleQueryHex, &xtermTitleSetUtf, &xtermTitleQueryUtf};
    for (int64_t v : pars.values())
        if (v >= 0 && v <= 3) *modes[v] = on;
}

void Terminal::execute(uint8_t code) {
    switch (code) {
    case 0x07:
        if (tdel) tdel->bell(*this);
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
    case 0x88: buffer->tabSet(buffer->x()); break;
    default: break;
    }
}

void Terminal::escDispatch(ByteSpan collect, uint8_t final) {
    if (collect.empty()) {
        switch (final) {
        case '6': columnIndex(true); return;
        case '9': columnIndex(false); return;
        case '7': cmdSaveCursor(); return;
        case '8': cmdRestoreCursor(); return;
        case '=': applicationKeypad = true; return;
        case '>': applicationKeypad = false; return;
        case 'D': cmdIndex(); return;
        case 'E': cmdNextLine(); return;
        case 'H': buffer->tabSet(buffer->x()); return;
        case 'M': reverseIndex(); return;
        case '\\': return;
        case 'c': cmdReset(); return;
        case 'n':
        case '}': setgLevel(2); return;
        case 'o':
        case '|': setgLevel(3); return;
        case '~': setgLevel(1); return;
        default: break;
        }
    } else if (collect.size() == 1) {
        uint8_t slot = collect[0];
        switch (slot) {
        case '(':
        case ')':
        case '*':
        case '+':
        case '-':
        case '.':
        case '/':
            if (CharSets::forFinal(final)) {
                selectCharset(slot, final);
                return;
            }
            break;
        case '%':
            if (final == 'G' || final == '@') {
                setgLevel(0);
                gCharsets[0] = nullptr;
                charset = nullptr;
                return;
            }
            break;
        case ' ':
            if (final == 'F' || final == 'G') {
                cc.send8bit = final == 'G';
                return;
            }
            break;
        case '#':
            switch (final) {
            case '3': setLineRenderMode(BufferLine::RenderLineMode::doubledTop); return;
            case '4': setLineRenderMode(BufferLine::RenderLineMode::doubledDown); return;
            case '5': setLineRenderMode(BufferLine::RenderLineMode::single); return;
            case '6': setLineRenderMode(BufferLine::RenderLineMode::doubleWidth); return;
            case '8': cmdScreenAlignmentPattern(); return;
            default: break;
            }
            break;
        default: break;
        }
    }
    log("Grelmark: Unknown ESC Code: ESC + " + std::string(1, char(final)) + " txt=" + listText(collect));
}

void Terminal::csiDispatch(const CsiParams& pars, ByteSpan collect, uint8_t final) {
    // Renditions outnumber every other sequence: straight there, before the
    // switch sets up anything.
    if (final == 'm') {
        cmdCsiM(pars, collect);
        return;
    }
    dispatchCsi(pars, collect, final);
}

void Terminal::dispatchCsi(const CsiParams& pars, ByteSpan collect, uint8_t final) {
    switch (final) {
    case 'A': cmdCursorUp(pars); return;
    case 'B': cmdCursorDown(pars); return;
    case 'C': cursorForward(pars[0]); return;
    case 'D': cursorBackward(pars[0]); return;
    case 'E':
        cmdCursorDown(pars);
        buffer->setX(buffer->marginLeft());
        return;
    case 'F':
        cmdCursorUp(pars);
        buffer->setX(buffer->marginLeft());
        return;
    case 'G': cmdCursorCharAbsolute(pars); return;
    case 'H': cmdCursorPosition(pars); return;
    case 'I': cmdForwardTab(pars); return;
    case 'J': cmdEraseInDisplay(pars); return;
    case 'K': cmdEraseInLine(pars); return;
    case 'L': cmdInsertLines(pars); return;
    case 'M': cmdDeleteLines(pars); return;
    case 'P': cmdDeleteChars(pars); return;
    case 'S': cmdScrollUp(pars); return;
    case 'X': cmdEraseChars(pars); return;
    case 'Z': cmdBackwardTab(pars); return;
    case '@': cmdInsertChars(pars); return;
    case '`': cmdCharPosAbsolute(pars); return;
    case 'a': cmdHPositionRelative(pars); return;
    case 'b': cmdRepeatPrecedingCharacter(pars); return;
    case 'd': cmdLinePosAbsolute(pars); return;
    case 'e': cmdVPositionRelative(pars); return;
    case 'f': cmdHVPosition(pars); return;
    case 'g': cmdTabClear(pars); return;
    case 'p': csiPHandler(pars, collect); return;
    case 'q': cmdSetCursorStyle(pars, collect); return;
    case 'v': csiCopyRectangularArea(pars, collect); return;
    case 'x': csiX(pars, collect); return;
    case 'y': cmdDECRQCRA(pars); return;
    case 'z': csiZ(pars, collect); return;
    case '{': csiOpenBrace(pars, collect); return;
    case '}': csiCloseBrace(pars, collect); return;
    case '~': cmdDeleteColumns(pars); return;
    case 'c': cmdSendDeviceAttributes(pars, collect); return;
    case 'n': cmdDeviceStatus(pars, collect); return;
    case 'h': cmdSetMode(pars, collect); return;
    case 'l': cmdResetMode(pars, collect); return;
    case 'r': cmdSetScrollRegion(pars, collect); return;
    case 's':
        if (collect.empty()) {
            if (marginMode)
                cmdSetMargins(pars, collect);
            else
                cmdSaveCursor();
            return;
        }
        if (collected(collect, '>')) {
            if (pars[0] == 1) mouseReporting_.setShiftCapture(true);
            if (pars[0] == 0) mouseReporting_.setShiftCapture(false);
            return;
        }
        return;
    case 'u':
        if (handleKittyKeyboardProtocol(pars, collect)) return;
        if (collect.empty()) {
            cmdRestoreCursor();
            return;
        }
        break;
    case 'T':
        if (collect.empty()) {
            cmdScrollDown(pars);
            return;
        }
        if (collected(collect, '>')) {
            setTitleModes(pars, false);
        }
        return;
    case 't':
        if (collect.empty()) {
            cmdWindowOptions(pars);
            return;
        }
        if (collected(collect, '>')) {
            setTitleModes(pars, true);
            return;
        }
        log("Unhandled csiT " + listText(collect));
        return;
    default: break;
    }
    log("Grelmark: Unknown CSI Code (collect=" + listText(collect) + " code=" + std::string(1, char(final)) +
        " pars=" + listText(pars.values()) + ")");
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
