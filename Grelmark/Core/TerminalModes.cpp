// Character rendition (SGR) and the ANSI and DEC private modes.

#include "Grelmark/Core/Terminal.h"

#include <algorithm>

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

// Applies the SGR parameters left to right to a copy of the current attribute and publishes the
// result once at the end. Later codes therefore override earlier ones: for example, 1;22 ends with
// neither bold nor dim.
void Terminal::cmdCsiM(const CsiParams& pars) {
    const int n = pars.size();
    // A lone 0 takes a shortcut straight to the default attribute. A 0 elsewhere in a list is
    // handled by case 0 in the loop, which discards everything set before it.
    if (n == 1 && pars[0] == 0) {
        curAttr = Attribute{};
        // buffer->curAttr is a separate field, assigned here and after the loop, so it always
        // equals curAttr after any SGR.
        buffer->curAttr = curAttr;
        return;
    }
    Attribute attr = curAttr;
    for (int i = 0; i < n; ++i) {
        const int64_t p = pars[i];
        switch (p) {
        case 0: attr = Attribute{}; break;
        case 1: attr.style |= CharacterStyle::bold; break;
        case 2: attr.style |= CharacterStyle::dim; break;
        case 3: attr.style |= CharacterStyle::italic; break;
        // A bare 4 means single underline. A following sub-parameter (4:n) picks the style and is
        // consumed by the pre-increment, so the loop never reads it as an SGR code. 4:0 removes
        // the underline, and unknown styles keep single.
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
        // Code 21 sets the same underline flag with a double style, while 24 clears both the flag
        // and the style.
        case 21:
            attr.style |= CharacterStyle::underline;
            attr.underlineStyle = UnderlineStyle::double_;
            break;
        // Code 22 clears bold and dim together.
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
        // The colour selector and its values start at i + 1, and i advances by at least one so the
        // loop resumes after them. For example, 38;2;1;2;3;1 sets the foreground and then reads
        // the trailing 1 as bold. A malformed colour still skips its selector.
        case 38:
        case 48:
        case 58: {
            int used = 1;
            auto color = parseExtendedColor(pars, i + 1, used);
            if (color) {
                if (p == 38) attr.fg = *color;
                if (p == 48) attr.bg = *color;
                if (p == 58) attr.underlineColor = *color;
            }
            i += std::max(used, 1);
            break;
        }
        case 39: attr.fg = AttrColor::defaultColor(); break;
        case 49: attr.bg = AttrColor::defaultColor(); break;
        // Code 59 clears the optional underline colour, while 39 and 49 store an explicit default
        // colour.
        case 59: attr.underlineColor.reset(); break;
        default:
            // Basic colours map to palette entries 0-7 and bright ones to 8-15. For example, 31
            // gives 1, 94 gives 12 and 102 gives 10.
            if (p >= 30 && p <= 37)
                attr.fg = AttrColor::ansi256(uint8_t(p - 30));
            else if (p >= 90 && p <= 97)
                attr.fg = AttrColor::ansi256(uint8_t(p - 90 + 8));
            else if (p >= 40 && p <= 47)
                attr.bg = AttrColor::ansi256(uint8_t(p - 40));
            else if (p >= 100 && p <= 107)
                attr.bg = AttrColor::ansi256(uint8_t(p - 100 + 8));
            else
                log("Unknown SGR attribute: " + std::to_string(p));
            // An unknown code is only logged, and the rest of the list is still applied.
            break;
        }
    }
    curAttr = attr;
    buffer->curAttr = curAttr;
}

namespace {
// Only a single '?' intermediate counts as private. The mode commands ignore any other collected
// bytes entirely.
bool isPrivate(ByteSpan collect) {
    return collect.size() == 1 && collect[0] == '?';
}
} // namespace

void Terminal::cmdSetMode(const CsiParams& pars, ByteSpan collect) {
    for (int64_t mode : pars.values()) {
        // With no intermediate these are ANSI modes. Insert mode is written into both buffers so
        // it holds after a buffer switch, and mode 2 is accepted silently with no effect.
        if (collect.empty()) {
            if (mode == 4) {
                insertMode = true;
                normalBuffer->insertMode = altBuffer->insertMode = true;
            } else if (mode == 20) {
                lineFeedMode = true;
            } else if (mode != 2) {
                log("Unhandled verbatim setMode with " + std::to_string(mode));
            }
            continue;
        }
        // Modes with a non-'?' intermediate are skipped without logging.
        if (!isPrivate(collect)) continue;
        switch (mode) {
        case 1: applicationCursor = true; break;
        case 6: originMode = true; break;
        case 7:
            wraparound = true;
            normalBuffer->wraparound = altBuffer->wraparound = true;
            break;
        case 12: cursorBlink = true; break;
        case 25: showCursor(); break;
        case 45:
            // Reverse wraparound is enabled only if wraparound is already set at the moment this
            // mode arrives.
            if (wraparound) reverseWraparound = true;
            break;
        case 66: applicationKeypad = true; break;
        case 69:
            marginMode = true;
            normalBuffer->marginMode = altBuffer->marginMode = true;
            break;
        // Each tracking mode replaces the previous one through setMouseMode. The encodings below
        // are a separate setting that tracking changes do not touch.
        case 9: setMouseMode(MouseMode::x10); break;
        case 1000: setMouseMode(MouseMode::vt200); break;
        case 1002: setMouseMode(MouseMode::buttonEventTracking); break;
        case 1003: setMouseMode(MouseMode::anyEvent); break;
        case 1004: sendFocus = true; break;
        case 1005: mouseProtocol = MouseProtocolEncoding::utf8; break;
        case 1006: mouseProtocol = MouseProtocolEncoding::sgr; break;
        case 1015: mouseProtocol = MouseProtocolEncoding::urxvt; break;
        case 1016: mouseProtocol = MouseProtocolEncoding::sgrPixel; break;
        case 1048: cmdSaveCursor(); break;
        // Mode 1049 saves the cursor before falling through, so the save happens before the switch
        // to the alternate buffer shared with 47 and 1047.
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
        default: log("Unhandled DEC Private Mode Set (DECSET) with " + std::to_string(mode)); break;
        }
    }
}

// Mirrors cmdSetMode, except that unknown ANSI modes pass without logging.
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
        case 6: originMode = false; break;
        case 7:
            wraparound = false;
            normalBuffer->wraparound = altBuffer->wraparound = false;
            break;
        case 12: cursorBlink = false; break;
        case 25: hideCursor(); break;
        // Mode 45 is cleared unconditionally, although setting it required wraparound.
        case 45: reverseWraparound = false; break;
        case 66: applicationKeypad = false; break;
        case 69:
            marginMode = false;
            normalBuffer->marginMode = altBuffer->marginMode = false;
            break;
        case 9:
        case 1000:
        case 1002:
        // Resetting any tracking mode turns tracking off, whichever mode was active.
        case 1003: setMouseMode(MouseMode::off); break;
        case 1004: sendFocus = false; break;
        case 1005:
        case 1006:
        case 1015:
        // Resetting any encoding returns to x10, not to the encoding that was in use before.
        case 1016: mouseProtocol = MouseProtocolEncoding::x10; break;
        case 1048: cmdRestoreCursor(); break;
        // Mode 47 returns to the normal buffer with false, while 1047 and 1049 pass true.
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
            // The cursor is restored after the switch back, undoing the save that 1049 made when
            // it was set.
            cmdRestoreCursor();
            switchEpilogue();
            break;
        case 2004: bracketedPasteMode = false; break;
        case 2026: endSynchronizedOutput(); break;
        default: log("Unhandled DEC Private Mode Reset (DECRST) with " + std::to_string(mode)); break;
        }
    }
}

// Runs after every buffer switch. It repaints rows 0 to rows-1, shows the cursor, and notifies the
// delegate if one is attached.
void Terminal::switchEpilogue() {
    refresh(0, rows - 1);
    showCursor();
    if (tdel) tdel->bufferActivated(*this);
}

} // namespace grelmark
