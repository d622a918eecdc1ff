// Routing of what the parser recognises to the terminal's named operations.

#include "Grelmark/Core/Terminal.h"
#include "Grelmark/Core/Utf8.h"

#include <string>

namespace grelmark {

namespace {

// Formats the intermediate bytes as decimal values for the log, so a collected '(' appears as
// [40].
std::string listText(ByteSpan bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

std::string listText(std::span<const int64_t> values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// True only when exactly one intermediate byte was collected and it equals c; '>' alone matches,
// but '>' together with any other byte does not.
bool collected(ByteSpan collect, char c) {
    return collect.size() == 1 && collect[0] == uint8_t(c);
}

} // namespace

// Handles single-byte C0 controls and the C1 controls IND, NEL and HTS; any other code is ignored
// without a log entry.
void Terminal::execute(uint8_t code) {
    switch (code) {
    case 0x07:
        if (tdel) tdel->bell(*this);
        break;
    case 0x08: cmdBackspace(); break;
    case 0x09: cmdTab(); break;
    // LF, VT and FF all perform the same basic line feed.
    case 0x0A:
    case 0x0B:
    case 0x0C: cmdLineFeedBasic(); break;
    case 0x0D: cmdCarriageReturn(); break;
    // SO selects G1 and SI selects G0.
    case 0x0E: setgLevel(1); break;
    case 0x0F: setgLevel(0); break;
    case 0x84: cmdIndex(); break;
    case 0x85: cmdNextLine(); break;
    case 0x88: buffer->tabSet(buffer->x()); break;
    default: break;
    }
}

// With no intermediates the final byte alone chooses the command; with exactly one intermediate
// the sequence is a charset designation, an ESC % switch or the 7/8-bit reply choice. Anything
// unmatched, including two or more intermediates, falls through to the log.
void Terminal::escDispatch(ByteSpan collect, uint8_t final) {
    if (collect.empty()) {
        switch (final) {
        case '7': cmdSaveCursor(); return;
        case '8': cmdRestoreCursor(); return;
        case '=': applicationKeypad = true; return;
        case '>': applicationKeypad = false; return;
        case 'D': cmdIndex(); return;
        case 'E': cmdNextLine(); return;
        case 'H': buffer->tabSet(buffer->x()); return;
        case 'M': reverseIndex(); return;
        // A string terminator with no string to end is accepted without effect.
        case '\\': return;
        case 'c': cmdReset(); return;
        // Locking shifts: n and } select G2, o and | select G3, and ~ selects G1; the right-hand
        // forms act like the left-hand ones.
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
            // A designation whose final byte names no known charset is logged instead of being
            // applied.
            if (CharSets::forFinal(final)) {
                selectCharset(slot, final);
                return;
            }
            break;
        case '%':
            // ESC % G or ESC % @ returns to G0 and clears both the G0 charset and the active
            // charset.
            if (final == 'G' || final == '@') {
                setgLevel(0);
                gCharsets[0] = nullptr;
                charset = nullptr;
                return;
            }
            break;
        case ' ':
            // S7C1T (F) and S8C1T (G) choose whether replies use 7-bit or 8-bit controls.
            if (final == 'F' || final == 'G') {
                cc.send8bit = final == 'G';
                return;
            }
            break;
        default: break;
        }
    }
    log("Grelmark: Unknown ESC Code: ESC + " + std::string(1, char(final)) + " txt=" + listText(collect));
}

// Dispatch uses the final byte, and collect is forwarded to the commands that take it; of the
// finals handled here, only s, u, T and t inspect it directly, and a mismatch falls through to the
// log.
void Terminal::csiDispatch(const CsiParams& pars, ByteSpan collect, uint8_t final) {
    switch (final) {
    case 'A': cmdCursorUp(pars); return;
    case 'B': cmdCursorDown(pars); return;
    case 'C': cursorForward(pars[0]); return;
    case 'D': cursorBackward(pars[0]); return;
    // CNL and CPL move down or up and then go to the left margin, not to column 0.
    case 'E':
        cmdCursorDown(pars);
        buffer->setX(buffer->marginLeft());
        return;
    case 'F':
        cmdCursorUp(pars);
        buffer->setX(buffer->marginLeft());
        return;
    case 'G':
    case '`': cmdCursorCharAbsolute(pars); return;
    case 'H':
    case 'f': cmdCursorPosition(pars); return;
    case 'J': cmdEraseInDisplay(pars); return;
    case 'K': cmdEraseInLine(pars); return;
    case 'd': cmdLinePosAbsolute(pars); return;
    case 'c': cmdSendDeviceAttributes(pars, collect); return;
    case 'n': cmdDeviceStatus(pars, collect); return;
    case 'h': cmdSetMode(pars, collect); return;
    case 'l': cmdResetMode(pars, collect); return;
    case 'm': cmdCsiM(pars); return;
    case 'r': cmdSetScrollRegion(pars, collect); return;
    case 's':
        // CSI s saves the cursor only when there are no intermediates and margin mode is off; in
        // every other case it is logged as unknown.
        if (collect.empty() && !marginMode) {
            cmdSaveCursor();
            return;
        }
        break;
    case 'u':
        // The keyboard protocol handler sees every CSI u first; only a sequence it declines that
        // also has no intermediates restores the cursor.
        if (handleKittyKeyboardProtocol(pars, collect)) return;
        if (collect.empty()) {
            cmdRestoreCursor();
            return;
        }
        break;
    case 'T':
        // CSI > Ps T clears and CSI > Ps t sets the title flags for the values 0–3; other values
        // are ignored, and an empty list changes nothing.
        if (collected(collect, '>')) {
            for (int64_t v : pars.values()) {
                if (v == 0) xtermTitleSetHex = false;
                if (v == 1) xtermTitleQueryHex = false;
                if (v == 2) xtermTitleSetUtf = false;
                if (v == 3) xtermTitleQueryUtf = false;
            }
            return;
        }
        break;
    case 't':
        if (collect.empty()) {
            cmdWindowOptions(pars);
            return;
        }
        if (collected(collect, '>')) {
            for (int64_t v : pars.values()) {
                if (v == 0) xtermTitleSetHex = true;
                if (v == 1) xtermTitleQueryHex = true;
                if (v == 2) xtermTitleSetUtf = true;
                if (v == 3) xtermTitleQueryUtf = true;
            }
            return;
        }
        break;
    default: break;
    }
    log("Grelmark: Unknown CSI Code (collect=" + listText(collect) + " code=" + std::string(1, char(final)) +
        " pars=" + listText(pars.values()) + ")");
}

void Terminal::oscDispatch(int64_t code, ByteSpan payload) {
    switch (code) {
    case 0:
    case 2:
    // Codes 0 and 2 set the title and code 1 sets the icon name.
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
        // OSC 9 is logged as unknown whenever the progress handler returns false.
        if (oscProgressReport(payload)) return;
        break;
    // Codes 10–12 share one handler keyed by code, and their resets 110–112 share another.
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
    // Only command 'G' is routed to the graphics handler; every other command is logged.
    if (command == 'G') {
        handleKittyGraphics(payload);
        return;
    }
    log("Grelmark: Unknown APC code: " + std::string(1, char(command)));
}

// The image protocol arrives with the inline-image work; until then its
// commands are consumed without effect.
void Terminal::handleKittyGraphics(ByteSpan) {}

// The parser state is not read, so every parse error logs the same fixed message.
void Terminal::parseError(ParsingState&) {
    log("Grelmark: Parsing error, state: Grelmark.ParsingState");
}

} // namespace grelmark
