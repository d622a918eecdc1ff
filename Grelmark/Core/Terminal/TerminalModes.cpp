// Character rendition (SGR) and the ANSI and DEC private modes.

#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>
#include <cstring>

namespace grelmark {

namespace {

// Parameters are never negative; larger values saturate.
inline uint8_t component(int64_t v) {
    return v > 255 ? uint8_t(255) : uint8_t(v);
}

// An extended colour after 38/48/58 starting at parameter `s`; `used` is the
// number of parameters it consumed.
std::optional<AttrColor> parseExtendedColor(const CsiParams& pars, int s, int& used) {
    const int n = pars.size();
    used = 1;
    if (s >= n) return std::nullopt;
    if (pars.isSubParameter(s)) {
        int g = 1;
        while (s + g < n && pars.isSubParameter(s + g))
            ++g;
        used = g;
        if (pars[s] == 5) {
            if (g >= 2) return AttrColor::ansi256(component(pars[s + 1]));
            return std::nullopt;
        }
        if (pars[s] == 2) {
            if (g >= 5)
                return AttrColor::trueColor(component(pars[s + 2]), component(pars[s + 3]),
                                            component(pars[s + 4]));
            if (g == 4)
                return AttrColor::trueColor(component(pars[s + 1]), component(pars[s + 2]),
                                            component(pars[s + 3]));
        }
        return std::nullopt;
    }
    if (pars[s] == 5) {
        if (s + 1 >= n) return std::nullopt;
        used = 2;
        return AttrColor::ansi256(component(pars[s + 1]));
    }
    if (pars[s] == 2) {
        if (s + 3 >= n) return std::nullopt;
        used = 4;
        return AttrColor::trueColor(component(pars[s + 1]), component(pars[s + 2]), component(pars[s + 3]));
    }
    return std::nullopt;
}

} // namespace

void Terminal::logUnknownSgr(int64_t p) const {
    log("Unknown SGR attribute: " + std::to_string(p));
}

void Terminal::cmdCsiM(const CsiParams& pars, ByteSpan collect) {
    if (!collect.empty()) return;
    // The forms colourful output repeats per cell are applied by a loop that
    // calls nothing (and so keeps everything in registers); the first other
    // parameter hands the rest of the sequence to the full loop.
    Attribute& attr = curAttr;
    const int n = pars.size();
    const int64_t* const v = pars.values().data();
    for (int i = 0; i < n; ++i) {
        const int64_t p = v[i];
        if ((p == 38 || p == 48) && i + 2 < n && v[i + 1] == 5 && pars.separatorBefore(i + 1) == ';') {
            // One 4-byte store instead of one per field.
            const AttrColor color = AttrColor::ansi256(component(v[i + 2]));
            std::memcpy(p == 38 ? &attr.fg : &attr.bg, &color, sizeof color);
            i += 2;
        } else if (p == 0) {
            attr = Attribute{};
        } else if (p == 1) {
            attr.style |= CharacterStyle::bold;
        } else if (uint64_t(p - 30) <= 7) {
            attr.fg = AttrColor::ansi256(uint8_t(p - 30));
        } else {
            applySgr(pars, i);
            return;
        }
    }
    buffer->curAttr = attr;
}

// Every SGR parameter from index `from` on.
void Terminal::applySgr(const CsiParams& pars, int from) {
    // Nothing reads the rendition while it is being built, so it is built in
    // place: copying the attribute in and out costs more than the common
    // sequences themselves.
    Attribute& attr = curAttr;
    const int n = pars.size();
    const int64_t* const v = pars.values().data();
    for (int i = from; i < n; ++i) {
        const int64_t p = v[i];
        switch (p) {
        case 0: attr = Attribute{}; break;
        case 1: attr.style |= CharacterStyle::bold; break;
        case 2: attr.style |= CharacterStyle::dim; break;
        case 3: attr.style |= CharacterStyle::italic; break;
        case 4:
            attr.style |= CharacterStyle::underline;
            attr.underlineStyle = UnderlineStyle::single;
            if (i + 1 < n && pars.isSubParameter(i + 1)) {
                switch (pars[++i]) {
                case 0:
                    attr.style &= ~CharacterStyle::underline;
                    attr.underlineStyle = UnderlineStyle::none;
                    break;
                case 2: attr.underlineStyle = UnderlineStyle::double_; break;
                case 3: attr.underlineStyle = UnderlineStyle::curly; break;
                case 4: attr.underlineStyle = UnderlineStyle::dotted; break;
                case 5: attr.underlineStyle = UnderlineStyle::dashed; break;
                default: break;
                }
            }
            break;
        case 5: attr.style |= CharacterStyle::blink; break;
        case 7: attr.style |= CharacterStyle::inverse; break;
        case 8: attr.style |= CharacterStyle::invisible; break;
        case 9: attr.style |= CharacterStyle::crossedOut; break;
        case 21:
            attr.style |= CharacterStyle::underline;
            attr.underlineStyle = UnderlineStyle::double_;
            break;
        case 22: attr.style &= ~(CharacterStyle::bold | CharacterStyle::dim); break;
        case 23: attr.style &= ~CharacterStyle::italic; break;
        case 24:
            attr.style &= ~CharacterStyle::underline;
            attr.underlineStyle = UnderlineStyle::none;
            break;
        case 25: attr.style &= ~CharacterStyle::blink; break;
        case 27: attr.style &= ~CharacterStyle::inverse; break;
        case 28: attr.style &= ~CharacterStyle::invisible; break;
        case 29: attr.style &= ~CharacterStyle::crossedOut; break;
        case 30:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
        case 37: attr.fg = AttrColor::ansi256(uint8_t(p - 30)); break;
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47: attr.bg = AttrColor::ansi256(uint8_t(p - 40)); break;
        case 90:
        case 91:
        case 92:
        case 93:
        case 94:
        case 95:
        case 96:
        case 97: attr.fg = AttrColor::ansi256(uint8_t(p - 90 + 8)); break;
        case 100:
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
        case 106:
        case 107: attr.bg = AttrColor::ansi256(uint8_t(p - 100 + 8)); break;
        case 38:
        case 48:
        case 58: {
            std::optional<AttrColor> color;
            if (i + 2 < n && pars[i + 1] == 5 && !pars.isSubParameter(i + 1)) {
                // 38;5;N, by far the most common form.
                color = AttrColor::ansi256(component(pars[i + 2]));
                i += 2;
            } else {
                int used = 1;
                color = parseExtendedColor(pars, i + 1, used);
                i += std::max(used, 1);
            }
            if (color) {
                if (p == 38)
                    attr.fg = *color;
                else if (p == 48)
                    attr.bg = *color;
                else
                    attr.underlineColor = *color;
            }
            break;
        }
        case 39: attr.fg = AttrColor::defaultColor(); break;
        case 49: attr.bg = AttrColor::defaultColor(); break;
        case 59: attr.underlineColor.reset(); break;
        default: logUnknownSgr(p); break;
        }
    }
    buffer->curAttr = attr;
}

namespace {

bool isPrivate(ByteSpan collect) {
    return collect.size() == 1 && collect[0] == '?';
}

int flagState(bool on) {
    return on ? 1 : 2;
}

} // namespace

void Terminal::cmdSetMode(const CsiParams& pars, ByteSpan collect) {
    for (int64_t mode : pars.values()) {
        if (collect.empty()) {
            if (mode == 4) {
                insertMode = true;
                normalBuffer->insertMode = altBuffer->insertMode = true;
            } else if (mode == 20) {
                lineFeedMode = true;
            } else if (mode != 2) {
                log("Unhandled verbatim setMode with " + std::to_string(mode) + " and " + listText(collect));
            }
            continue;
        }
        if (!isPrivate(collect)) {
            log("Unhandled setMode (SM) with " + std::to_string(mode) + " and " + listText(collect));
            continue;
        }
        switch (mode) {
        case 1: applicationCursor = true; break;
        case 2:
            gCharsets = {};
            charset = nullptr;
            break;
        case 3:
            if (allow80To132) switchColumns(132, false);
            break;
        case 4: smoothScroll = true; break;
        case 5:
            curAttr = Attribute{AttrColor::defaultInvertedColor(), AttrColor::defaultInvertedColor()};
            buffer->curAttr = curAttr;
            break;
        case 6: originMode = true; break;
        case 7:
            wraparound = true;
            normalBuffer->wraparound = altBuffer->wraparound = true;
            break;
        case 12: cursorBlink = true; break;
        case 25: showCursor(); break;
        case 40: allow80To132 = true; break;
        case 45:
            if (wraparound) reverseWraparound = true;
            break;
        case 63:
        case 95:
        case 1034: break;
        case 66: applicationKeypad = true; break;
        case 69:
            marginMode = true;
            normalBuffer->marginMode = altBuffer->marginMode = true;
            break;
        case 1004: sendFocus = true; break;
        case 1048: cmdSaveCursor(); break;
        case 1049: cmdSaveCursor(); [[fallthrough]];
        case 47:
        case 1047:
            activateAltBuffer(std::nullopt);
            switchEpilogue();
            break;
        case 2004: bracketedPasteMode = true; break;
        case 2026:
            // Already active: only the timeout restarts.
            if (synchronizedOutputActive)
                beginSynchronizedOutputQuietly();
            else
                beginSynchronizedOutput();
            break;
        default:
            if (!setMouseReportingMode(mode, true))
                log("Unhandled DEC Private Mode Set (DECSET) with " + std::to_string(mode));
            break;
        }
    }
}

void Terminal::cmdResetMode(const CsiParams& pars, ByteSpan collect) {
    for (int64_t mode : pars.values()) {
        if (collect.empty()) {
            if (mode == 4) {
                insertMode = false;
                normalBuffer->insertMode = altBuffer->insertMode = false;
            } else if (mode == 20) {
                lineFeedMode = false;
            }
            continue;
        }
        if (!isPrivate(collect)) continue;
        switch (mode) {
        case 1: applicationCursor = false; break;
        case 3:
            if (allow80To132) switchColumns(80, true);
            break;
        case 4: smoothScroll = false; break;
        case 5:
            curAttr = Attribute{};
            buffer->curAttr = curAttr;
            break;
        case 6: originMode = false; break;
        case 7:
            wraparound = false;
            normalBuffer->wraparound = altBuffer->wraparound = false;
            break;
        case 12: cursorBlink = false; break;
        case 25: hideCursor(); break;
        case 40: allow80To132 = false; break;
        case 41:
        case 95:
        case 1034: break;
        case 45: reverseWraparound = false; break;
        case 66: applicationKeypad = false; break;
        case 69:
            marginMode = false;
            normalBuffer->marginMode = altBuffer->marginMode = false;
            break;
        case 1004: sendFocus = false; break;
        case 1048: cmdRestoreCursor(); break;
        case 47:
            activateNormalBuffer(false);
            switchEpilogue();
            break;
        case 1047:
            activateNormalBuffer(true);
            switchEpilogue();
            break;
        case 1049:
            activateNormalBuffer(true);
            cmdRestoreCursor();
            switchEpilogue();
            break;
        case 2004: bracketedPasteMode = false; break;
        case 2026: endSynchronizedOutput(); break;
        default:
            if (!setMouseReportingMode(mode, false))
                log("Unhandled DEC Private Mode Reset (DECRST) with " + std::to_string(mode));
            break;
        }
    }
}

void Terminal::switchEpilogue() {
    refresh(0, rows - 1);
    showCursor();
    if (tdel) tdel->bufferActivated(*this);
}

// ---- Mode reports (DECRQM) ----

int Terminal::decModeState(int64_t mode) const {
    switch (mode) {
    case 1: return flagState(applicationCursor);
    case 2:
    case 8:
    case 18:
    case 19:
    case 95: return 1;
    case 3: return flagState(cols == 132);
    case 4: return flagState(smoothScroll);
    case 5:
        return flagState(curAttr.style == CharacterStyle::none &&
                         curAttr.fg == AttrColor::defaultInvertedColor() &&
                         curAttr.bg == AttrColor::defaultInvertedColor() &&
                         curAttr.underlineStyle == UnderlineStyle::none && !curAttr.underlineColor);
    case 6: return flagState(originMode);
    case 7: return flagState(wraparound);
    case 12: return flagState(cursorBlink);
    case 10:
    case 42:
    case 44:
    case 46:
    case 67:
    case 80:
    case 1034: return 4;
    case 13:
    case 14:
    case 30:
    case 41:
    case 1001: return 2;
    case 25: return flagState(!cursorHidden);
    case 40: return flagState(allow80To132);
    case 45: return flagState(reverseWraparound);
    case 47: return flagState(isCurrentBufferAlternate());
    case 66: return flagState(applicationKeypad);
    case 69: return flagState(marginMode);
    case 1004: return flagState(sendFocus);
    case 2004: return flagState(bracketedPasteMode);
    case 2026: return flagState(synchronizedOutputActive);
    default: return mouseReporting_.decModeState(mode);
    }
}

int Terminal::ansiModeState(int64_t mode) const {
    switch (mode) {
    case 1:
    case 5:
    case 7:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: return 4;
    case 2:
    case 3: return 2;
    case 4: return flagState(insertMode);
    case 12: return 1;
    case 20: return flagState(lineFeedMode);
    default: return 0;
    }
}

void Terminal::cmdDecRqm(const CsiParams& pars, bool decMode) {
    const int64_t mode = pars[0];
    const int state = decMode ? decModeState(mode) : ansiModeState(mode);
    sendResponse(csi() + (decMode ? "?" : "") + std::to_string(mode) + ";" + std::to_string(state) + "$y");
}

} // namespace grelmark
